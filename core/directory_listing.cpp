#include "core/directory_listing.h"

#include "core/rename_file.h"

#include <algorithm>
#include <array>

namespace core {
namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return table;
}
constexpr auto kFold = MakeFoldTable();

bool IsHidden(std::string_view name) {
    return name.starts_with('.');
}

// The visible entries of `dir` of one kind, sorted in list order.
int ReadSortedNames(FileSystem& fs, const std::string& dir, EntryKind kind, std::vector<std::string>& names) {
    std::vector<DirEntry> entries;
    if (int error = fs.listDirectory(dir, entries)) return error;
    names.clear();
    names.reserve(entries.size());
    for (DirEntry& entry : entries)
        if (entry.kind == kind && !IsHidden(entry.name)) names.push_back(std::move(entry.name));
    std::sort(names.begin(), names.end(), NameLess);
    return 0;
}

}  // namespace

std::string DirectoryListing::FullPath(std::string_view name) const {
    std::string path;
    path.reserve(Directory.size() + 1 + name.size());
    path.append(Directory).append("/").append(name);
    return path;
}

bool NameLess(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = kFold[static_cast<unsigned char>(a[i])];
        const unsigned char y = kFold[static_cast<unsigned char>(b[i])];
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // same letters: the exact bytes decide
}

int ReadListing(FileSystem& fs, const std::string& directory, DirectoryListing& listing) {
    if (int error = fs.changeDirectory(directory)) return error;
    std::string current;
    if (int error = fs.currentDirectory(current)) return error;
    std::vector<std::string> names;
    if (int error = ReadSortedNames(fs, current, EntryKind::File, names)) return error;
    listing.Directory = std::move(current);
    listing.Names = std::move(names);
    return 0;
}

int RefreshList(FileSystem& fs, DirectoryListing& listing) {
    const int error = ReadSortedNames(fs, listing.Directory, EntryKind::File, listing.Names);
    if (error != 0) listing.Names.clear();
    return error;
}

int ListSubdirectories(FileSystem& fs, const std::string& directory, std::vector<std::string>& names) {
    return ReadSortedNames(fs, directory, EntryKind::Directory, names);
}

bool RenameListed(Services services, const DirectoryListing& listing, const std::string& oldName,
                  const std::string& newName) {
    if (RenameFile(services.fs, listing.FullPath(oldName), listing.FullPath(newName)).ok()) return true;
    services.dialog.show(oldName + " cannot be renamed");
    return false;
}

bool HasProgramFiles(const DirectoryListing& listing) {
    return std::any_of(listing.Names.begin(), listing.Names.end(), [](const std::string& name) {
        return name.find(".exe") != std::string::npos || name.find(".dll") != std::string::npos ||
               name.find(".com") != std::string::npos;
    });
}

}  // namespace core
