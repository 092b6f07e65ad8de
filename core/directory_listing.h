#pragma once
// The directory being worked on, its files, and the per-file rename step and
// guard that the batch operations share.

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "core/message_dialog.h"
#include "core/rename_file.h"
#include "core/result.h"

namespace core {

// Told how far a batch has come, after each file.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    virtual void advanced(std::size_t done, std::size_t total) = 0;
};

// What every operation that renames talks to.
struct Services {
    FileSystem& fs;
    MessageDialog& dialog;
    BatchProgress* progress = nullptr;  // may be null
    // Asked to stop, a batch finishes the file in hand and renames no more.
    std::stop_token stop = {};
};

// What an operation that renames did, for the status line. Its readers ask
// it the questions below rather than its fields.
struct RenameReport {
    std::size_t renamed = 0;  // files that got their new name
    std::size_t failed = 0;   // files that kept their name, each with its dialog
    // What stopped a batch early: a failure every remaining file would meet,
    // or ECANCELED when it was asked to stop.
    Result stoppedBy;
    Result flushed;  // the flush of the new names to the volume at the end
    Result reread;   // the re-read of the list at the end

    bool stopped() const { return !stoppedBy.ok(); }
    // Whether the list holds the names as the operation left them.
    bool relisted() const { return reread.ok(); }
    // Whether every file the operation took on has its new name, and the
    // names reached the volume: what a single rename needs to be done.
    bool allWritten() const { return failed == 0 && flushed.ok(); }
    // Whether a batch ran through: nothing stopped it, its new names reached
    // the volume and the list was re-read. Files that failed on their own,
    // each with its dialog, leave it run through.
    bool ranThrough() const { return !stopped() && flushed.ok() && relisted(); }
};

struct DirectoryListing {
    // Absolute path as getcwd reports it; no trailing "/" except for "/".
    // For the user's eyes: the core reaches the files through Handle.
    std::string Directory;
    // Plain names of the listed files, as the directory stores them,
    // sorted by NameLess.
    std::vector<std::string> Names;
    // The directory itself, held open while any copy of the listing lives.
    // Every rename and lookup of the listed files is made relative to it.
    std::shared_ptr<const UniqueFd> Handle = nullptr;

    std::size_t Count() const { return Names.size(); }
    // The open directory; -1 (every call fails with EBADF) for a listing
    // that was never read.
    int DirFd() const { return Handle ? Handle->get() : -1; }
};

// The list order: ASCII letters compared without regard to case, then the
// exact bytes, so that "A.jpg" and "a.jpg" always stand in the same order.
bool NameLess(std::string_view a, std::string_view b);

// Opens `directory`, lists its files and makes it the current directory:
// all of it or, on the first failure, none of the listing. The files are
// every entry whose name does not start with "." and that is neither a
// directory (nor a link to one) nor a device, pipe or socket.
Outcome<DirectoryListing> ReadListing(FileSystem& fs, const std::string& directory);

// A directory's files, listed as ReadListing lists them, and its visible
// sub-directories (links to directories included), sorted by NameLess: both
// from one read of the directory.
struct DirectoryContents {
    DirectoryListing listing;
    std::vector<std::string> subdirectories;
};
Outcome<DirectoryContents> ReadContents(FileSystem& fs, const std::string& directory);

// Re-reads the files of the listed directory (the one held open, wherever
// it has moved since); on failure the names are emptied.
Result RefreshList(FileSystem& fs, DirectoryListing& listing);

// The visible sub-directories of `directory` (links to directories included),
// sorted by NameLess.
Outcome<std::vector<std::string>> ListSubdirectories(FileSystem& fs, const std::string& directory);

// Whether the list would show a file of this name: names that start with "."
// are hidden, and a file renamed to one would be lost from the tool's sight.
bool IsListableName(std::string_view name);

// Renames `from` to `to` with `renamer`, unless the list would not show the
// new name: that is refused with EINVAL, and nothing is renamed.
RenameAnswer RenameToListable(Renamer& renamer, const std::string& from, const std::string& to);

// Renames one listed file with the Renamer of its batch, which learns the
// directory's file system once for all its files. A new name that the list
// would not show is refused with EINVAL. On failure shows
// "<oldName> cannot be renamed".
RenameAnswer RenameListed(Services services, Renamer& renamer, const std::string& oldName, const std::string& newName);

// The dialog text for new names that could not be flushed to the volume.
inline constexpr std::string_view kNamesNotWritten = "The new file names could not be written to the disk";

// Flushes the renames `renamer` made to the volume, at the end of an
// operation; on failure shows kNamesNotWritten.
Result FlushRenames(Services services, Renamer& renamer);

// True when a listed name contains ".exe", ".dll" or ".com" (case-sensitive,
// anywhere in the name).
bool HasProgramFiles(const DirectoryListing& listing);

}  // namespace core
