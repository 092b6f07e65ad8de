#pragma once
// The directory being worked on, its files, and the per-file rename step and
// guard that the batch operations share.

#include "core/file_system.h"
#include "core/message_dialog.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// What every operation that renames talks to.
struct Services {
    FileSystem& fs;
    MessageDialog& dialog;
};

struct DirectoryListing {
    // Absolute path as getcwd reports it; no trailing "/" except for "/".
    std::string Directory;
    // Plain names of the listed files, as the directory stores them,
    // sorted by NameLess.
    std::vector<std::string> Names;

    std::size_t Count() const { return Names.size(); }
    // Directory + "/" + name; at the root this gives "//name".
    std::string FullPath(std::string_view name) const;
};

// The list order: ASCII letters compared without regard to case, then the
// exact bytes, so that "A.jpg" and "a.jpg" always stand in the same order.
bool NameLess(std::string_view a, std::string_view b);

// Makes `directory` the current directory and lists its files: every entry
// whose name does not start with "." and that is neither a directory (nor a
// link to one) nor a device, pipe or socket. Returns 0 or an errno value; on
// failure `listing` is left as it was.
int ReadListing(FileSystem& fs, const std::string& directory, DirectoryListing& listing);

// Re-reads the files of listing.Directory. Returns 0 or an errno value; on
// failure the listing is emptied.
int RefreshList(FileSystem& fs, DirectoryListing& listing);

// The visible sub-directories of `directory` (links to directories included),
// sorted by NameLess. Returns 0 or an errno value.
int ListSubdirectories(FileSystem& fs, const std::string& directory, std::vector<std::string>& names);

// Renames one listed file within the listing's directory; on failure shows
// "<oldName> cannot be renamed" and returns false.
bool RenameListed(Services services, const DirectoryListing& listing, const std::string& oldName,
                  const std::string& newName);

// True when a listed name contains ".exe", ".dll" or ".com" (case-sensitive,
// anywhere in the name).
bool HasProgramFiles(const DirectoryListing& listing);

}  // namespace core
