/*
 * Finds the mounted volumes a user would work on and remembers a directory for each.
 * DiscoverVolumes() reads the kernel's mount table, has ParseMountInfo() split it into entries and
 * UserVolumes() choose among them, then matches device paths with udev's links to add labels.
 * VolumeDirectories holds the resulting list and files each directory under the mount point that
 * contains it. Its map is keyed by mount point and not by index, so it stays valid when the list
 * is replaced.
 */
#include "ui/platform/volumes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace ui {
namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string DecodeOctalEscapes(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + i + 1, field.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// udev writes unsafe characters of labels as \xNN.
std::string DecodeHexEscapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            // "\x20" gives 32, a space; the digits were checked above, so stoi finds a number to
            // read.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        // Runs of spaces count as one separator, so no field is ever empty.
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool IsPseudoFileSystem(std::string_view type) {
    static const std::set<std::string_view> pseudo = {
        "autofs",     "binfmt_misc", "bpf",        "cgroup",    "cgroup2", "configfs", "debugfs", "devpts",
        "devtmpfs",   "efivarfs",    "fusectl",    "hugetlbfs", "mqueue",  "nsfs",     "proc",    "pstore",
        "ramfs",      "rpc_pipefs",  "securityfs", "selinuxfs", "sysfs",   "tmpfs",    "tracefs", "fuse.gvfsd-fuse",
        "fuse.portal"};
    return pseudo.contains(type);
}

// Compares whole path components: "/home/docs" is under "/home", but "/homework" is not, as its
// next character is 'w' and not '/'. A directory that ends with '/', such as the root, needs no
// further slash.
bool IsUnder(std::string_view path, std::string_view directory) {
    return path == directory || (path.starts_with(directory) && path.size() > directory.size() &&
                                 (directory.ends_with('/') || path[directory.size()] == '/'));
}

bool HoldsUserFiles(const MountEntry& mount) {
    // Asked before the type, so the root counts even when it is a pseudo file system.
    if (mount.mountPoint == "/") return true;
    if (IsPseudoFileSystem(mount.fsType)) return false;
    // A mount on /media or /run/media itself is left out, since volumes are expected in
    // directories below; /home and /mnt count themselves as well.
    const std::string_view mp = mount.mountPoint;
    return IsUnder(mp, "/home") || (IsUnder(mp, "/media") && mp != "/media") ||
           (IsUnder(mp, "/run/media") && mp != "/run/media") || IsUnder(mp, "/mnt");
}

// Device path -> label, from the links udev keeps in /dev/disk/by-label.
std::map<std::string, std::string> KnownLabels() {
    std::map<std::string, std::string> labels;
    std::error_code error;
    // Where the directory cannot be opened, the error code makes this an empty range and no labels
    // are known.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-label", error)) {
        const auto device = std::filesystem::canonical(entry.path(), error);
        if (!error) labels[device.string()] = DecodeHexEscapes(entry.path().filename().string());
    }
    return labels;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // Fields are split before their escapes are decoded; the other way round, a space in a
        // mount point would cut it in two.
        const auto fields = SplitFields(text.substr(start, end - start));
        start = end + 1;

        // id parent major:minor root mount-point options [optional...] - type source super-options
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // Six fields must stand before the "-", and a type and a source with one more field after
        // it; this keeps the indexes 3, 4, separator[1] and separator[2] in range.
        if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 ||
            fields.end() - separator < 3)
            continue;
        mounts.push_back({DecodeOctalEscapes(fields[3]), DecodeOctalEscapes(fields[4]),
                          DecodeOctalEscapes(separator[1]), DecodeOctalEscapes(separator[2])});
    }
    return mounts;
}

std::vector<Volume> UserVolumes(const std::vector<MountEntry>& mounts) {
    // A later mount on the same point hides the earlier one.
    std::map<std::string, const MountEntry*> visible;
    // Hiding comes before the choice in HoldsUserFiles(): a tmpfs mounted over /home takes /home
    // off the list, rather than letting the covered mount show. The pointers refer into `mounts`.
    for (const MountEntry& mount : mounts) visible[mount.mountPoint] = &mount;

    std::vector<Volume> volumes;
    for (const auto& [mountPoint, mount] : visible)
        if (HoldsUserFiles(*mount)) volumes.push_back({mountPoint, {}});
    return volumes;  // std::map keeps them sorted by mount point
}

std::vector<Volume> DiscoverVolumes() {
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    const auto mounts = ParseMountInfo(text.str());
    std::vector<Volume> volumes = UserVolumes(mounts);

    const auto labels = KnownLabels();
    std::map<std::string, std::string> sourceOf;
    // The last mount on a point wins here too, so the source belongs to the mount that
    // UserVolumes() kept.
    for (const MountEntry& mount : mounts) sourceOf[mount.mountPoint] = mount.source;
    for (Volume& volume : volumes) {
        // Only a device path names a device: a source such as "tmpfs" or a
        // FUSE daemon's name would be looked up in the current directory,
        // which may lie on a slow volume.
        const std::string& source = sourceOf[volume.mountPoint];
        if (!source.starts_with("/dev/")) continue;
        std::error_code error;
        // Both sides are resolved to the real device node, so a source that is itself a link still
        // finds its label.
        const auto device = std::filesystem::canonical(source, error);
        if (error) continue;
        if (auto found = labels.find(device.string()); found != labels.end()) volume.label = found->second;
    }
    if (volumes.empty()) volumes.push_back({"/", {}});  // no mountinfo: the root is always there
    return volumes;
}

std::string VolumeCaption(const Volume& volume) {
    return volume.label.empty() ? volume.mountPoint : volume.mountPoint + "  [" + volume.label + "]";
}

VolumeDirectories::VolumeDirectories(std::vector<Volume> volumes, const std::string& startDirectory)
    : volumes_(std::move(volumes)) {
    // Needs volumes_ filled already, as it looks up the volume there. A start directory on none of
    // the volumes is ignored.
    moved(startDirectory);
}

// Indexes from before this call may now mean other volumes. Directories of volumes that are gone
// stay in current_, and serve again if the mount point returns.
void VolumeDirectories::replaceVolumes(std::vector<Volume> volumes) { volumes_ = std::move(volumes); }

std::optional<std::size_t> VolumeDirectories::volumeOf(std::string_view path) const {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        const std::string& mp = volumes_[i].mountPoint;
        // With "/" and "/home" in the list, "/home/docs" matches both and the longer "/home" wins.
        // Of equal lengths the first stays.
        if (IsUnder(path, mp) && (!best || mp.size() > volumes_[*best].mountPoint.size())) best = i;
    }
    return best;
}

std::string VolumeDirectories::currentDirectory(std::size_t volume) const {
    // at() throws std::out_of_range for an index past the list.
    const std::string& mountPoint = volumes_.at(volume).mountPoint;
    const auto found = current_.find(mountPoint);
    return found == current_.end() ? mountPoint : found->second;
}

void VolumeDirectories::moved(const std::string& directory) {
    if (const auto volume = volumeOf(directory)) current_[volumes_[*volume].mountPoint] = directory;
}

}  // namespace ui
