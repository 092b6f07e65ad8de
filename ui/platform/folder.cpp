/*
 * Turns the results of jobs into the folder's state. ReadFolder and RenamedFolder touch no Folder,
 * only their arguments, and reach the guard's verdict along with the names. Each result goes to
 * its apply overload, and both overloads end in replace, which swaps the listing between the
 * watcher's two calls.
 */
#include "ui/platform/folder.h"

namespace ui {

namespace {

FolderRead ReadOrReadAgain(core::FileSystem& fs, const std::string& directory, const core::DirectoryListing& own) {
    core::Outcome<core::DirectoryContents> read = core::ReadContents(fs, directory);
    if (read.ok()) return FolderRead{.read = {}, .contents = std::move(read).value(), .listed = true};
    // Starts from a copy of `own`, so a failed read still carries the folder's directory and
    // handle, and `read` keeps the first error whatever the re-read gives.
    FolderRead again{.read = read.result(), .contents = {.listing = own, .subdirectories = {}}, .listed = false};
    if (own.Handle == nullptr) return again;  // never read: nothing to read afresh
    again.listed = core::RefreshList(fs, again.contents.listing).ok();
    core::Outcome<std::vector<std::string>> subdirectories = core::ListSubdirectories(fs, own.Directory);
    if (subdirectories.ok()) again.contents.subdirectories = std::move(subdirectories).value();
    return again;
}

}  // namespace

// The guard looks at every name: in a large folder that is worth doing here,
// off the window's thread.
FolderRead ReadFolder(core::FileSystem& fs, const std::string& directory, const core::DirectoryListing& own) {
    FolderRead read = ReadOrReadAgain(fs, directory, own);
    read.programFiles = core::HasProgramFiles(read.contents.listing);
    return read;
}

FolderRenamed RenamedFolder(const core::RenameReport& report, core::DirectoryListing listing) {
    // Must come before the names are moved out of `listing` below.
    const bool programFiles = core::HasProgramFiles(listing);
    return FolderRenamed{.report = report, .names = std::move(listing.Names), .programFiles = programFiles};
}

Folder::Folder(std::vector<Volume> volumes, const std::string& startDirectory)
    : volumes_(std::move(volumes), startDirectory) {
    listing_.Directory = startDirectory;
}

core::Result Folder::apply(FolderRead read) {
    // A failed read leaves the volume's remembered directory alone. This precedes replace, which
    // moves the listing away.
    if (read.read.ok()) volumes_.moved(read.contents.listing.Directory);
    subdirectories_ = std::move(read.contents.subdirectories);
    replace(std::move(read.contents.listing), read.listed, read.programFiles);
    return read.read;
}

void Folder::apply(FolderRenamed renamed) {
    // A rename stays in its directory, so directory and handle carry over, and the sub-directories
    // are left as they were.
    core::DirectoryListing listing{listing_.Directory, std::move(renamed.names), listing_.Handle};
    replace(std::move(listing), renamed.report.relisted(), renamed.programFiles);
}

void Folder::replace(core::DirectoryListing listing, bool listed, bool programFiles) {
    if (watcher_) watcher_->listingChanging();
    listing_ = std::move(listing);
    listed_ = listed;
    programFiles_ = programFiles;
    if (watcher_) watcher_->listingChanged();
}

}  // namespace ui
