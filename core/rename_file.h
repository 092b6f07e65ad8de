#pragma once
// Renaming one file without ever replacing another.

#include <string>

#include "core/file_system.h"
#include "core/result.h"

namespace core {

// Renames (or moves) `from` to `to`. Never replaces an existing file; a
// rename onto the file's own name succeeds and changes nothing; a rename that
// changes only the letter case works on case-insensitive file systems.
// Fails with EEXIST when the new name is taken.
Result RenameFile(FileSystem& fs, const std::string& from, const std::string& to);

}  // namespace core
