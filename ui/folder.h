#pragma once
// The folder being worked on: the one owner of the directory, its open
// listing, the guard's verdict on it and the volume it is on. The lists and
// fields of the window show it and ask it; nothing else keeps a copy. Plain
// C++, no toolkit.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/directory_listing.h"
#include "core/file_system.h"
#include "core/path.h"
#include "ui/platform/volumes.h"

namespace ui {

class Folder {
public:
    // Told around every change of the listing, so that a view over it never
    // reads names that are being replaced.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void listingChanging() = 0;
        virtual void listingChanged() = 0;
    };

    // An operation that renames listed files and re-reads the listing.
    using Operation = std::function<core::RenameReport(core::DirectoryListing&)>;

    // Starts on `startDirectory`: read when it can be, else shown empty and
    // not listed.
    Folder(core::FileSystem& fs, std::vector<Volume> volumes, const std::string& startDirectory);

    void watch(Watcher* watcher) { watcher_ = watcher; }

    const std::string& directory() const { return listing_.Directory; }
    const core::DirectoryListing& listing() const { return listing_; }
    std::size_t count() const { return listing_.Count(); }
    // Whether the names were read from the directory: false after a read that
    // failed, when the folder holds no names.
    bool listed() const { return listed_; }
    // The guard: whether renaming by group is refused here (program files).
    bool holdsProgramFiles() const { return programFiles_; }
    // Whether a batch may run on it: listed, and no program files.
    bool offersBatches() const { return listed_ && !programFiles_; }

    // Opens `directory`: all of it, or on failure none of it; the folder then
    // reads the directory it had afresh (it may be the very one that failed).
    core::Result open(const std::string& directory);

    // The volumes, and the one the folder is on.
    const std::vector<Volume>& volumes() const { return volumes_.volumes(); }
    std::optional<std::size_t> drive() const { return volumes_.volumeOf(directory()); }
    // The directory a volume was last left at (its mount point at first).
    std::string driveDirectory(std::size_t volume) const { return volumes_.currentDirectory(volume); }
    // A fresh list of volumes (media come and go).
    void replaceVolumes(std::vector<Volume> volumes) { volumes_.replaceVolumes(std::move(volumes)); }

    // The visible sub-directories, sorted, read with the files; none when
    // the directory could not be read.
    const std::vector<std::string>& subdirectories() const { return subdirectories_; }

    // `name`'s full path in the folder.
    std::string fullPath(const std::string& name) const { return core::JoinPath(directory(), name); }

    // A run in two halves, for a run on another thread: the operation works
    // on a copy while the views go on showing the folder, which takes the
    // copy back once the operation has re-read it.
    core::DirectoryListing workingCopy() const { return listing_; }
    void takeBack(core::DirectoryListing renamed, const core::RenameReport& report);
    // Both halves at once.
    core::RenameReport run(const Operation& operation);

private:
    void replace(core::DirectoryListing listing, bool listed);

    core::FileSystem& fs_;
    VolumeDirectories volumes_;
    core::DirectoryListing listing_;
    std::vector<std::string> subdirectories_;
    bool listed_ = false;
    bool programFiles_ = false;
    Watcher* watcher_ = nullptr;
};

}  // namespace ui
