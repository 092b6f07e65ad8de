#pragma once
// Renaming one chosen file: the rules for the typed name (trailing dots and
// spaces, the old extension added or kept, a changed extension warned about).

#include <string>
#include <string_view>

#include "core/directory_listing.h"
#include "core/shared_state.h"

namespace core {

enum class NameOutcome {
    NameEmpty,          // the field was empty; nothing was done
    ExtensionAppended,  // "." and OldExt were added; the field must show NewName
    ExtensionChanged,   // the typed extension differs from OldExt; warned
    ExtensionKept,      // the typed extension equals OldExt
};

// The text after the first "." of the file-name part of `path` (after its
// last "/"); empty when that part has no ".".
std::string SplitExtension(std::string_view path);

void BeginRename(SharedState& state, const std::string& fullPath);
NameOutcome NormalizeNewName(SharedState& state, MessageDialog& dialog, const std::string& fieldText);
// Renames SelectedFile to NewName ("Error renaming file!" on failure),
// flushes the new name to the volume, re-reads the listing and clears SelectedFile and NewName. A bare NewName is
// a name in the listed directory. A new file name that the list would not
// show (one that starts with ".") is refused.
[[nodiscard]] RenameReport ConfirmRename(Services services, SharedState& state, DirectoryListing& listing);
void CancelRename(SharedState& state);

}  // namespace core
