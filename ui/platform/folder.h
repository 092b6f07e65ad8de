#pragma once
// The folder being worked on: the one owner of the directory, its open
// listing, the guard's verdict on it and the volume it is on. The lists and
// fields of the window show it and ask it; nothing else keeps a copy. The
// work on the volume is done by jobs (ReadFolder, a rename) that take
// values in and give one value back, which the folder then applies. Plain
// C++, no toolkit.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/directory_listing.h"
#include "core/file_system.h"
#include "core/path.h"
#include "ui/platform/volumes.h"

namespace ui {

// What a read of a directory gave: the directory's contents, or, when it
// could not be read, the folder's own directory read afresh (which may be
// the very one that failed).
struct FolderRead {
    core::Result read;  // why the directory asked for could not be read
    core::DirectoryContents contents;
    bool listed = false;  // whether contents.listing holds the names read
    // The guard's verdict on contents.listing, reached off the window's
    // thread.
    bool programFiles = false;
};

// Reads `directory`; when it cannot be read, re-reads `own`, the folder's
// listing (its directory and handle; a listing never read stays unread).
// Runs off the window's thread.
FolderRead ReadFolder(core::FileSystem& fs, const std::string& directory, const core::DirectoryListing& own);

// What an operation that renames listed files gave: its report and the
// names re-read at its end.
struct FolderRenamed {
    core::RenameReport report;
    std::vector<std::string> names;
    bool programFiles = false;  // the guard's verdict on the names
};

// What a rename of files of `listing`, a listing of the folder taken as a
// value, gave once it has re-read the listing. Runs off the window's thread.
FolderRenamed RenamedFolder(const core::RenameReport& report, core::DirectoryListing listing);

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

    // Starts on `startDirectory`, not yet read: shown empty and not listed
    // until a read of it is applied.
    Folder(std::vector<Volume> volumes, const std::string& startDirectory);

    void watch(Watcher* watcher) { watcher_ = watcher; }

    const std::string& directory() const { return listing_.Directory; }
    const core::DirectoryListing& listing() const { return listing_; }
    std::size_t count() const { return listing_.Count(); }
    // Whether the names were read from the directory: false before the
    // first read and after a read that failed, when the folder holds no
    // names.
    bool listed() const { return listed_; }
    // The guard: whether renaming by group is refused here (program files).
    bool holdsProgramFiles() const { return programFiles_; }

    // A read of a directory (ReadFolder): all of it, or on failure the
    // folder's own directory read afresh. Returns why the directory asked
    // for could not be read.
    core::Result apply(FolderRead read);
    // The names re-read at the end of a rename (RenamedFolder).
    void apply(FolderRenamed renamed);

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

private:
    void replace(core::DirectoryListing listing, bool listed, bool programFiles);

    VolumeDirectories volumes_;
    core::DirectoryListing listing_;
    std::vector<std::string> subdirectories_;
    bool listed_ = false;
    bool programFiles_ = false;
    Watcher* watcher_ = nullptr;
};

}  // namespace ui
