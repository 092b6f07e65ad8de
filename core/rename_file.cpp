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

// Whether two names, each relative to its directory, are entries of the same
// directory. Some file systems (FUSE FAT among them) hand out inode numbers
// by spelling, so the same spelling relative to the same directory counts as
// well as equal identities.
bool InSameDirectory(FileSystem& fs, int dirA, std::string_view a, int dirB, std::string_view b) {
    const std::string parentA = DirectoryPart(a);
    const std::string parentB = DirectoryPart(b);
    const bool sameBase = parentA.starts_with('/') ? parentB.starts_with('/') : dirA == dirB;
    if (sameBase && parentA == parentB) return true;
    // "dir/." follows a link to the directory itself
    const Outcome<FileId> idA = fs.identify(dirA, parentA + "/.");
    const Outcome<FileId> idB = fs.identify(dirB, parentB + "/.");
    return idA.ok() && idB.ok() && idA.value() == idB.value();
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool DirectoryHoldsExactly(FileSystem& fs, int base, const std::string& dir, std::string_view name) {
    const Outcome<UniqueFd> open = fs.openDirectory(base, dir);
    if (!open.ok()) return true;  // unsure: assume the name is taken
    const Outcome<std::vector<DirEntry>> entries = fs.listDirectory(open.value().get());
    if (!entries.ok()) return true;
    return std::any_of(entries.value().begin(), entries.value().end(),
                       [name](const DirEntry& entry) { return entry.name == name; });
}

// Errors by which link() says that the file system has no hard links.
bool MeansNoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

// The rename step itself: fails with EEXIST whenever `to` exists.
Result RenameWithoutReplacing(FileSystem& fs, int fromDir, const std::string& from, int toDir, const std::string& to) {
    const Result error = fs.renameNoReplace(fromDir, from, toDir, to);
    if (error.error() != EINVAL && error.error() != ENOSYS) return error;

    // The file system refuses the no-replace flag (or cannot store the new
    // name, in which case the steps below fail as well). A hard link takes the
    // new name only where it is free, and does so atomically.
    const Result linkError = fs.link(fromDir, from, toDir, to);
    if (linkError.ok()) {
        const Result unlinkError = fs.unlink(fromDir, from);
        if (!unlinkError.ok())
            Ignore(fs.unlink(toDir, to), "keep the file under its old name only; the first failure is the one told");
        return unlinkError;
    }
    if (!MeansNoHardLinks(linkError.error())) return linkError;

    // No hard links either (FAT): check, then rename. The race left open is
    // a file created under the new name between the check and the rename,
    // which the rename would replace.
    const Outcome<FileId> lookup = fs.identify(toDir, to);
    if (lookup.ok()) return Result(EEXIST);
    if (lookup.result().error() != ENOENT) return lookup.result();
    return fs.renamePlain(fromDir, from, toDir, to);
}

// A case-only change on a case-insensitive file system: the name is taken
// by the file itself. Renaming in place is not enough (the kernel's FAT
// driver reports success and keeps the old spelling), so the file goes
// through a free temporary name of the same directory.
Result RenameThroughTemporary(FileSystem& fs, int fromDir, const std::string& from, int toDir, const std::string& to) {
    const std::string prefix = DirectoryPart(to) + "/.rename-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = prefix + std::to_string(attempt);
        const Result first = RenameWithoutReplacing(fs, fromDir, from, toDir, temporary);
        if (first.error() == EEXIST) continue;
        if (!first.ok()) return first;
        const Result second = RenameWithoutReplacing(fs, toDir, temporary, toDir, to);
        if (!second.ok())
            Ignore(RenameWithoutReplacing(fs, toDir, temporary, fromDir, from),
                   "the old name back; the failure to tell is the one of the new name");
        return second;
    }
    return Result(EEXIST);
}

}  // namespace

Result RenameFile(FileSystem& fs, int fromDir, const std::string& from, int toDir, const std::string& to) {
    const Result error = RenameWithoutReplacing(fs, fromDir, from, toDir, to);
    if (error.error() != EEXIST || !InSameDirectory(fs, fromDir, from, toDir, to)) return error;

    // The new name exists. It may be the file itself: the same entry (a
    // rename onto its own name, which changes nothing), or the same entry
    // spelled in another letter case on a case-insensitive file system.
    const std::string_view oldName = FileNamePart(from);
    const std::string_view newName = FileNamePart(to);
    if (oldName == newName) return Result();
    if (EqualIgnoringAsciiCase(oldName, newName) && !DirectoryHoldsExactly(fs, toDir, DirectoryPart(to), newName))
        return RenameThroughTemporary(fs, fromDir, from, toDir, to);
    return Result(EEXIST);
}

}  // namespace core
