#pragma once
// The two batch operations: a header in front of every name, and a word
// replaced in every name. Both rename in list order, report each file that
// cannot be renamed and go on, flush the new names to the volume and re-read
// the listing at the end. A batch stops early only on a cause it has shown
// to be shared by every remaining file, after that failure's one dialog: a
// read-only or full volume, a volume that has gone or fails, a share whose
// server or network has gone, a directory
// that cannot be written or has been removed, a new name's directory that is
// missing or a file, a header that would hide every file, or a volume that
// refuses a short probe name carrying the header (or the replacement) where
// a file failed with EPERM or EINVAL. A taken name, a name made too long or
// one that would start with a dot is each file's own. A file that the volume
// has lost (under neither its old nor its new name after a failed rename)
// stops the batch at once.

#include <string>
#include <string_view>

#include "core/directory_listing.h"

namespace core {

[[nodiscard]] RenameReport PrefixAll(Services services, DirectoryListing& listing, const std::string& header);

// `name` with the first occurrence of `word` replaced; unchanged when `word`
// does not occur (an empty word never occurs).
std::string ReplaceFirst(std::string_view name, std::string_view word, std::string_view replacement);

// True when at least one listed name does not contain `word`.
bool FindWordMissing(const DirectoryListing& listing, std::string_view word);

[[nodiscard]] RenameReport ReplaceFirstInAll(Services services, DirectoryListing& listing, const std::string& word,
                                             const std::string& replacement);

}  // namespace core
