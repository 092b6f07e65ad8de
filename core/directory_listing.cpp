#include "core/directory_listing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/path.h"
#include "core/rename_file.h"

namespace core {
namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(FoldAscii(static_cast<char>(c)));
    return table;
}
constexpr auto kFold = MakeFoldTable();

// The first position from `i` on, below `end`, at which `a` and `b` hold
// different bytes; `end` where there is none. Eight bytes at a time where the
// machine allows: the names of one camera share long runs ("IMG_0000"), and
// sorting the list of a large folder spends most of its time here.
std::size_t FirstDifference(std::string_view a, std::string_view b, std::size_t i, std::size_t end) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + sizeof(std::uint64_t) <= end; i += sizeof(std::uint64_t)) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a.data() + i, sizeof x);
            std::memcpy(&y, b.data() + i, sizeof y);
            if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;  // the lowest byte first
        }
    }
    while (i < end && a[i] == b[i]) ++i;
    return i;
}

// The visible files and sub-directories of the open directory `dir`, from
// one read, each sorted in list order; only those asked for.
struct SortedNames {
    std::vector<std::string> files;
    std::vector<std::string> subdirectories;
};
enum class Wanted { Files, Subdirectories, Both };
Outcome<SortedNames> ReadSortedNames(FileSystem& fs, int dir, Wanted wanted) {
    Outcome<std::vector<DirEntry>> entries = fs.listDirectory(dir);
    if (!entries.ok()) return entries.result();
    const bool files = wanted != Wanted::Subdirectories;
    const bool subdirectories = wanted != Wanted::Files;
    SortedNames names;
    if (files) names.files.reserve(entries.value().size());
    for (DirEntry& entry : entries.value()) {
        if (!IsListableName(entry.name)) continue;
        if (files && entry.kind == EntryKind::File)
            names.files.push_back(std::move(entry.name));
        else if (subdirectories && entry.kind == EntryKind::Directory)
            names.subdirectories.push_back(std::move(entry.name));
    }
    std::sort(names.files.begin(), names.files.end(), NameLess);
    std::sort(names.subdirectories.begin(), names.subdirectories.end(), NameLess);
    return names;
}

// Opens the directory `path`. A path longer than the kernel takes in one
// call (PATH_MAX) is opened a stretch at a time, each stretch relative to
// the directory the one before it opened.
Outcome<UniqueFd> OpenDirectoryPath(FileSystem& fs, const std::string& path) {
    Outcome<UniqueFd> whole = fs.openDirectory(kCurrentDirectory, path);
    if (whole.ok() || whole.result().error() != ENAMETOOLONG) return whole;
    constexpr std::size_t kStretch = 2048;  // well below PATH_MAX, far above NAME_MAX
    UniqueFd at;
    std::size_t begin = 0;
    if (path.starts_with('/')) {
        Outcome<UniqueFd> root = fs.openDirectory(kCurrentDirectory, "/");
        if (!root.ok()) return root;
        at = std::move(root).value();
    }
    while (begin < path.size()) {
        std::size_t end = std::min(begin + kStretch, path.size());
        if (end < path.size()) end = path.rfind('/', end);
        if (end == std::string::npos || end < begin) return Result(ENAMETOOLONG);  // a name longer than a stretch
        if (end > begin) {
            Outcome<UniqueFd> next =
                fs.openDirectory(at ? at.get() : kCurrentDirectory, path.substr(begin, end - begin));
            if (!next.ok()) return next;
            at = std::move(next).value();
        }
        begin = end + 1;
    }
    return at;
}

}  // namespace

bool NameLess(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    // Bytes that are equal are equal when folded too: only where the bytes
    // differ is there a letter case to look at.
    for (std::size_t i = FirstDifference(a, b, 0, common); i < common; i = FirstDifference(a, b, i + 1, common)) {
        const unsigned char x = kFold[static_cast<unsigned char>(a[i])];
        const unsigned char y = kFold[static_cast<unsigned char>(b[i])];
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // same letters: the exact bytes decide
}

Outcome<DirectoryContents> ReadContents(FileSystem& fs, const std::string& directory) {
    Outcome<UniqueFd> opened = OpenDirectoryPath(fs, directory);
    if (!opened.ok()) return opened.result();
    auto handle = std::make_shared<const UniqueFd>(std::move(opened).value());
    Outcome<SortedNames> names = ReadSortedNames(fs, handle->get(), Wanted::Both);
    if (!names.ok()) return names.result();
    // The current directory follows the listing, though nothing of the core
    // depends on it: a directory that cannot be entered is not read.
    if (Result entered = fs.changeDirectory(handle->get()); !entered.ok()) return entered;
    Outcome<std::string> path = fs.currentDirectory();
    if (!path.ok()) return path.result();
    SortedNames& sorted = names.value();
    return DirectoryContents{
        .listing = DirectoryListing{std::move(path).value(), std::move(sorted.files), std::move(handle)},
        .subdirectories = std::move(sorted.subdirectories),
    };
}

Outcome<DirectoryListing> ReadListing(FileSystem& fs, const std::string& directory) {
    Outcome<DirectoryContents> contents = ReadContents(fs, directory);
    if (!contents.ok()) return contents.result();
    return std::move(contents.value().listing);
}

Result RefreshList(FileSystem& fs, DirectoryListing& listing) {
    Outcome<SortedNames> names = ReadSortedNames(fs, listing.DirFd(), Wanted::Files);
    if (names.ok())
        listing.Names = std::move(names.value().files);
    else
        listing.Names.clear();
    return names.result();
}

Outcome<std::vector<std::string>> ListSubdirectories(FileSystem& fs, const std::string& directory) {
    const Outcome<UniqueFd> opened = OpenDirectoryPath(fs, directory);
    if (!opened.ok()) return opened.result();
    Outcome<SortedNames> names = ReadSortedNames(fs, opened.value().get(), Wanted::Subdirectories);
    if (!names.ok()) return names.result();
    return std::move(names.value().subdirectories);
}

bool IsListableName(std::string_view name) { return !name.empty() && !name.starts_with('.'); }

RenameAnswer RenameToListable(Renamer& renamer, const std::string& from, const std::string& to) {
    return IsListableName(FileNamePart(to)) ? renamer.rename(from, to) : RenameAnswer{.result = Result(EINVAL)};
}

RenameAnswer RenameListed(Services services, Renamer& renamer, const std::string& oldName, const std::string& newName) {
    RenameAnswer answer = RenameToListable(renamer, oldName, newName);
    if (!answer.result.ok()) services.dialog.show(CannotBeRenamed(oldName, answer));
    return answer;
}

Result FlushRenames(Services services, Renamer& renamer) {
    const Result flushed = renamer.flush();
    if (!flushed.ok()) services.dialog.show(kNamesNotWritten);
    return flushed;
}

bool HasProgramFiles(const DirectoryListing& listing) {
    return std::any_of(listing.Names.begin(), listing.Names.end(), [](const std::string& name) {
        return name.find(".exe") != std::string::npos || name.find(".dll") != std::string::npos ||
               name.find(".com") != std::string::npos;
    });
}

}  // namespace core
