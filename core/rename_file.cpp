// Renaming one file without ever replacing another, on every file system the
// camera cards and disks of our users carry.

#include "core/rename_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "core/path.h"

namespace core {
namespace {

std::string Absolute(FileSystem& fs, const std::string& path) {
    if (path.starts_with('/')) return path;
    std::string current;
    if (fs.currentDirectory(current) != 0) return path;
    return path == "." ? current : current + "/" + path;
}

// Whether two paths name entries of the same directory. Some file systems
// (FUSE FAT among them) hand out inode numbers by spelling, so equal absolute
// paths count as well as equal identities.
bool InSameDirectory(FileSystem& fs, std::string_view a, std::string_view b) {
    const std::string parentA = Absolute(fs, DirectoryPart(a));
    const std::string parentB = Absolute(fs, DirectoryPart(b));
    if (parentA == parentB) return true;
    FileId idA, idB;  // "dir/." follows a link to the directory itself
    return fs.identify(parentA + "/.", idA) == 0 && fs.identify(parentB + "/.", idB) == 0 && idA == idB;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool DirectoryHoldsExactly(FileSystem& fs, const std::string& dir, std::string_view name) {
    std::vector<DirEntry> entries;
    if (fs.listDirectory(dir, entries) != 0) return true;  // unsure: assume the name is taken
    return std::any_of(entries.begin(), entries.end(), [name](const DirEntry& entry) { return entry.name == name; });
}

// Errors by which link() says that the file system has no hard links.
bool MeansNoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

// The rename step itself: fails with EEXIST whenever `to` exists.
int RenameWithoutReplacing(FileSystem& fs, const std::string& from, const std::string& to) {
    const int error = fs.renameNoReplace(from, to);
    if (error != EINVAL && error != ENOSYS) return error;

    // The file system refuses the no-replace flag (or cannot store the new
    // name, in which case the steps below fail as well). A hard link takes the
    // new name only where it is free, and does so atomically.
    const int linkError = fs.link(from, to);
    if (linkError == 0) {
        const int unlinkError = fs.unlink(from);
        if (unlinkError != 0) fs.unlink(to);  // keep the file under its old name only
        return unlinkError;
    }
    if (!MeansNoHardLinks(linkError)) return linkError;

    // No hard links either (FAT): check, then rename. The race left open is
    // a file created under the new name between the check and the rename,
    // which the rename would replace.
    FileId id;
    const int lookup = fs.identify(to, id);
    if (lookup == 0) return EEXIST;
    if (lookup != ENOENT) return lookup;
    return fs.renamePlain(from, to);
}

// A case-only change on a case-insensitive file system: the name is taken
// by the file itself. Renaming in place is not enough (the kernel's FAT
// driver reports success and keeps the old spelling), so the file goes
// through a free temporary name of the same directory.
int RenameThroughTemporary(FileSystem& fs, const std::string& from, const std::string& to) {
    const std::string prefix = DirectoryPart(to) + "/.rename-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = prefix + std::to_string(attempt);
        const int first = RenameWithoutReplacing(fs, from, temporary);
        if (first == EEXIST) continue;
        if (first != 0) return first;
        const int second = RenameWithoutReplacing(fs, temporary, to);
        if (second != 0) RenameWithoutReplacing(fs, temporary, from);  // the old name back
        return second;
    }
    return EEXIST;
}

}  // namespace

Result RenameFile(FileSystem& fs, const std::string& from, const std::string& to) {
    const int error = RenameWithoutReplacing(fs, from, to);
    if (error != EEXIST || !InSameDirectory(fs, from, to)) return Result(error);

    // The new name exists. It may be the file itself: the same entry (a
    // rename onto its own name, which changes nothing), or the same entry
    // spelled in another letter case on a case-insensitive file system.
    const std::string_view oldName = FileNamePart(from);
    const std::string_view newName = FileNamePart(to);
    if (oldName == newName) return Result();
    if (EqualIgnoringAsciiCase(oldName, newName) && !DirectoryHoldsExactly(fs, DirectoryPart(to), newName))
        return Result(RenameThroughTemporary(fs, from, to));
    return Result(EEXIST);
}

}  // namespace core
