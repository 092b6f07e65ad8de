#pragma once
// Renaming one file without ever replacing another.

#include <string>

#include "core/file_system.h"
#include "core/result.h"

namespace core {

// Renames (or moves) `from`, relative to the open directory `fromDir`, to
// `to`, relative to `toDir` (a name starting with "/" ignores its
// directory). Never replaces an existing file; a rename onto the file's own
// name succeeds and changes nothing; a rename that changes only the letter
// case works on case-insensitive file systems. Fails with EEXIST when the
// new name is taken.
Result RenameFile(FileSystem& fs, int fromDir, const std::string& from, int toDir, const std::string& to);

}  // namespace core
