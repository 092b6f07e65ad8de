#include "core/batch_rename.h"

#include <algorithm>

namespace core {
namespace {

// Position of the first occurrence of `word` in `name`; an empty word is
// found nowhere.
std::size_t FindFirst(std::string_view name, std::string_view word) {
    return word.empty() ? std::string_view::npos : name.find(word);
}

bool Contains(std::string_view name, std::string_view word) {
    return FindFirst(name, word) != std::string_view::npos;
}

}  // namespace

void PrefixAll(Services services, DirectoryListing& listing, const std::string& header) {
    // The names as they stand now; the listing is re-read only at the end.
    for (const std::string& name : listing.Names) RenameListed(services, listing, name, header + name);
    RefreshList(services.fs, listing);
}

std::string ReplaceFirst(std::string_view name, std::string_view word, std::string_view replacement) {
    const std::size_t pos = FindFirst(name, word);
    if (pos == std::string_view::npos) return std::string(name);
    std::string result;
    result.reserve(name.size() - word.size() + replacement.size());
    result.append(name.substr(0, pos)).append(replacement).append(name.substr(pos + word.size()));
    return result;
}

bool FindWordMissing(const DirectoryListing& listing, std::string_view word) {
    return std::any_of(listing.Names.begin(), listing.Names.end(),
                       [word](const std::string& name) { return !Contains(name, word); });
}

void ReplaceFirstInAll(Services services, DirectoryListing& listing, const std::string& word,
                       const std::string& replacement) {
    for (const std::string& name : listing.Names)
        if (Contains(name, word)) RenameListed(services, listing, name, ReplaceFirst(name, word, replacement));
    RefreshList(services.fs, listing);
}

}  // namespace core
