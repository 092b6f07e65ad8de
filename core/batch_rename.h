#pragma once
// The two batch operations: a header in front of every name, and a word
// replaced in every name. Both rename in list order, report each file that
// cannot be renamed and go on, and re-read the listing at the end.

#include "core/directory_listing.h"

#include <string>
#include <string_view>

namespace core {

void PrefixAll(Services services, DirectoryListing& listing, const std::string& header);

// `name` with the first occurrence of `word` replaced; unchanged when `word`
// does not occur (an empty word never occurs).
std::string ReplaceFirst(std::string_view name, std::string_view word, std::string_view replacement);

// True when at least one listed name does not contain `word`.
bool FindWordMissing(const DirectoryListing& listing, std::string_view word);

void ReplaceFirstInAll(Services services, DirectoryListing& listing, const std::string& word,
                       const std::string& replacement);

}  // namespace core
