#pragma once
// Renaming one file without ever replacing another.

#include "core/file_system.h"

#include <string>

namespace core {

// What became of one rename. `error` is 0 on success, else an errno value
// (EEXIST when the new name is taken).
struct RenameResult {
    int error = 0;
    bool ok() const { return error == 0; }
};

// Renames (or moves) `from` to `to`. Never replaces an existing file; a
// rename onto the file's own name succeeds and changes nothing; a rename that
// changes only the letter case works on case-insensitive file systems.
RenameResult RenameFile(FileSystem& fs, const std::string& from, const std::string& to);

}  // namespace core
