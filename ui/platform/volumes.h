#pragma once
// The volumes the drive chooser offers, and the "current directory" each of
// them keeps, as a drive letter keeps one on the desktop the tool was first
// made for.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// One line of /proc/self/mountinfo, escapes decoded.
struct MountEntry {
    std::string root;  // the directory of the file system mounted here
    std::string mountPoint;
    std::string fsType;
    std::string source;  // e.g. /dev/sdb1
};

// A volume that holds user files.
struct Volume {
    std::string mountPoint;
    std::string label;  // empty when the volume has none
    bool operator==(const Volume&) const = default;
};

// Parses the text of /proc/self/mountinfo; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mounts that hold user files: the root, a separate /home, and removable
// media under /media, /run/media or /mnt. Pseudo file systems are left out,
// and of several mounts on one mount point only the last (the visible one)
// counts. Sorted by mount point; labels are left empty.
std::vector<Volume> UserVolumes(const std::vector<MountEntry>& mounts);

// The user volumes of this machine now, with the labels the system knows
// (/dev/disk/by-label), and the locations GNOME has mounted through gvfs.
std::vector<Volume> DiscoverVolumes();
// The same for the mounts of `mountInfo`, with the labels of the links in
// `labels` (udev's by-label folder). Each folder in a gvfs FUSE mount is a
// location of its own (a share that GNOME's Files has opened), labelled as
// Files names it ("photos on nas"). Sorted by mount point.
std::vector<Volume> VolumesOf(std::string_view mountInfo, const std::filesystem::path& labels);

// What the drive chooser shows: the mount point, then the label in brackets.
std::string VolumeCaption(const Volume& volume);

// The volumes with the directory each one is "at". A volume starts at the
// process's start directory when it holds it, else at its mount point, and
// then follows the directories the directory list moves to on it.
class VolumeDirectories {
public:
    VolumeDirectories(std::vector<Volume> volumes, const std::string& startDirectory);

    const std::vector<Volume>& volumes() const { return volumes_; }
    // A fresh list of volumes (media come and go); remembered directories of
    // volumes still present are kept.
    void replaceVolumes(std::vector<Volume> volumes);

    // The volume with the longest mount point that contains `path`.
    std::optional<std::size_t> volumeOf(std::string_view path) const;
    std::string currentDirectory(std::size_t volume) const;
    // The directory list has moved to `directory`.
    void moved(const std::string& directory);

private:
    std::vector<Volume> volumes_;
    std::map<std::string, std::string> current_;  // mount point -> directory
};

}  // namespace ui
