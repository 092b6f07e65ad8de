/*
 * Reads directories and swaps the results into the folder's state; start, open and rename runs all
 * end in replace, which tells the watcher before and after the swap.
 */
#include "ui/folder.h"

namespace ui {

Folder::Folder(core::FileSystem& fs, std::vector<Volume> volumes, const std::string& startDirectory)
    : fs_(fs), volumes_(std::move(volumes), startDirectory) {
    core::Outcome<core::DirectoryContents> read = core::ReadContents(fs_, startDirectory);
    if (read.ok()) {
        subdirectories_ = std::move(read.value().subdirectories);
        replace(std::move(read.value().listing), true);
    } else {
        replace({startDirectory, {}}, false);
    }
}

core::Result Folder::open(const std::string& directory) {
    core::Outcome<core::DirectoryContents> read = core::ReadContents(fs_, directory);
    if (read.ok()) {
        // The directory name is used before the listing is moved from, and volumes and
        // sub-directories are set before replace, so listingChanged finds them current.
        volumes_.moved(read.value().listing.Directory);
        subdirectories_ = std::move(read.value().subdirectories);
        replace(std::move(read.value().listing), true);
        return {};
    }
    // The refresh works on a copy: listing_ stays as it was until replace announces the change.
    core::DirectoryListing again = listing_;
    const bool listed = core::RefreshList(fs_, again).ok();
    core::Outcome<std::vector<std::string>> subdirectories = core::ListSubdirectories(fs_, again.Directory);
    subdirectories_ = subdirectories.ok() ? std::move(subdirectories).value() : std::vector<std::string>{};
    replace(std::move(again), listed);
    // The caller gets the first read's failure even when the old directory was re-read
    // successfully.
    return read.result();
}

void Folder::takeBack(core::DirectoryListing renamed, const core::RenameReport& report) {
    replace(std::move(renamed), report.reread.ok());
}

core::RenameReport Folder::run(const Operation& operation) {
    core::DirectoryListing copy = workingCopy();
    const core::RenameReport report = operation(copy);
    takeBack(std::move(copy), report);
    return report;
}

void Folder::replace(core::DirectoryListing listing, bool listed) {
    if (watcher_) watcher_->listingChanging();
    listing_ = std::move(listing);
    listed_ = listed;
    // Computed from the new names before listingChanged, so a watcher calling offersBatches gets
    // the new answer.
    programFiles_ = core::HasProgramFiles(listing_);
    if (watcher_) watcher_->listingChanged();
}

}  // namespace ui
