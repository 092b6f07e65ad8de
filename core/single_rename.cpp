#include "core/single_rename.h"

#include <cerrno>

#include "core/path.h"
#include "core/rename_file.h"

namespace core {
namespace {

// Drops trailing dots and spaces, one message per character dropped.
void DropTrailingDotsAndSpaces(std::string& name, MessageDialog& dialog) {
    while (!name.empty()) {
        if (name.back() == '.')
            dialog.show("New file name with a dot at the end will be adjusted automatically.");
        else if (name.back() == ' ')
            dialog.show("New file name with space at the end will be adjusted automatically.");
        else
            return;
        name.pop_back();
    }
}

// `path` as a name relative to the listed directory when it names an entry
// of it (the listed directory, "/", and the name), so that the rename
// reaches the file through the open directory and not through a path that
// may have changed its meaning or grown longer than the kernel takes.
// Anything else is left as it stands: a relative path is resolved in the
// listed directory all the same, an absolute one keeps its meaning.
std::string RelativeToListing(const DirectoryListing& listing, const std::string& path) {
    if (!path.starts_with('/') || listing.Directory.empty() || DirectoryPart(path) != listing.Directory) return path;
    return std::string(FileNamePart(path));
}

}  // namespace

std::string SplitExtension(std::string_view path) {
    const std::string_view name = FileNamePart(path);
    const auto dot = name.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

void BeginRename(SharedState& state, const std::string& fullPath) {
    state.SelectedFile = fullPath;
    state.OldExt = SplitExtension(fullPath);
    state.NewName = fullPath;
}

NameOutcome NormalizeNewName(SharedState& state, MessageDialog& dialog, const std::string& fieldText) {
    state.NewName = fieldText;
    if (state.NewName.empty()) return NameOutcome::NameEmpty;
    DropTrailingDotsAndSpaces(state.NewName, dialog);

    if (FileNamePart(state.NewName).find('.') == std::string_view::npos) {
        // A file without extension gives nothing to add.
        if (!state.OldExt.empty()) state.NewName += "." + state.OldExt;
        return NameOutcome::ExtensionAppended;
    }
    state.NewExt = SplitExtension(state.NewName);
    if (state.NewExt != state.OldExt) {
        dialog.show("Please note that you have entered a new extension, the file may not be read properly");
        return NameOutcome::ExtensionChanged;
    }
    return NameOutcome::ExtensionKept;
}

RenameReport ConfirmRename(Services services, SharedState& state, DirectoryListing& listing) {
    const int dir = listing.DirFd();
    Renamer renamer(services.fs, dir);
    const RenameAnswer answer = RenameToListable(renamer, RelativeToListing(listing, state.SelectedFile),
                                                 RelativeToListing(listing, state.NewName));
    RenameReport report;
    if (answer.result.ok()) {
        report.renamed = 1;
    } else {
        report.failed = 1;
        services.dialog.show(ErrorRenamingFile(answer));
    }
    report.flushed = FlushRenames(services, renamer);
    report.reread = RefreshList(services.fs, listing);
    CancelRename(state);
    return report;
}

void CancelRename(SharedState& state) {
    state.SelectedFile.clear();
    state.NewName.clear();
}

}  // namespace core
