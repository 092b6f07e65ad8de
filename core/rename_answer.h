#pragma once
// What a Renamer answers for each rename, and the dialog texts made of it.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace core {

// One rename's answer: its result and, where it failed, where the file is.
struct RenameAnswer {
    Result result;
    // The name the file was left under when a change of its letter case
    // could neither finish nor go back.
    std::optional<std::string> strandedAs = std::nullopt;
    // The new name, where the file was linked under it and neither name
    // could be removed again (a share that stopped answering): the file is
    // under both.
    std::optional<std::string> alsoNamed = std::nullopt;
    // Whether the file was found under neither its old nor its new name
    // (another file may stand under the new one). The volume has lost it (a
    // FUSE FAT driver that takes the old entry out before it finds that the
    // directory cannot grow), or another program has, and more will go: the
    // caller stops.
    bool lost = false;
};

// The dialog text for a listed file that a Renamer could not rename:
// "<oldName> cannot be renamed", and where the file went when it was left
// under another name; "<oldName> is no longer found under its old or new
// name" when it is lost.
std::string CannotBeRenamed(std::string_view oldName, const RenameAnswer& answer);
// The same for the single rename: "Error renaming file!", and where the file
// went, or that it is no longer found.
std::string ErrorRenamingFile(const RenameAnswer& answer);

}  // namespace core
