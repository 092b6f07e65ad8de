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

// `text` with each `introducer` and two hex digits after it decoded: udev
// writes unsafe characters of labels as \xNN, gvfs those of the values that
// name a location as %NN.
std::string DecodeHexEscapes(std::string_view text, std::string_view introducer) {
    const auto hex = [&](std::size_t at) { return std::isxdigit(static_cast<unsigned char>(text[at])) != 0; };
    const std::size_t digits = introducer.size();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, digits) == introducer && i + digits + 2 <= text.size() && hex(i + digits) &&
            hex(i + digits + 1)) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + digits, 2)), nullptr, 16));
            i += digits + 1;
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
std::map<std::string, std::string> KnownLabels(const std::filesystem::path& folder) {
    std::map<std::string, std::string> labels;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto device = std::filesystem::canonical(entry.path(), error);
        if (!error) labels[device.string()] = DecodeHexEscapes(entry.path().filename().string(), "\\x");
    }
    return labels;
}

// The name GNOME's Files gives a gvfs location, from the name of its folder
// ("smb-share:server=nas,share=photos"): "<share> on <server>" for a Windows
// share, none for the others.
std::string GvfsLabel(std::string_view folderName) {
    const std::size_t colon = folderName.find(':');
    if (colon == std::string_view::npos || folderName.substr(0, colon) != "smb-share") return {};
    std::map<std::string_view, std::string> values;
    std::string_view rest = folderName.substr(colon + 1);
    while (!rest.empty()) {
        const std::string_view pair = rest.substr(0, rest.find(','));
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        if (const std::size_t equals = pair.find('='); equals != std::string_view::npos)
            values[pair.substr(0, equals)] = DecodeHexEscapes(pair.substr(equals + 1), "%");
    }
    if (values["share"].empty() || values["server"].empty()) return {};
    return values["share"] + " on " + values["server"];
}

// Of several mounts on one mount point, the last (the visible one), by mount
// point.
std::map<std::string, const MountEntry*> VisibleMounts(const std::vector<MountEntry>& mounts) {
    std::map<std::string, const MountEntry*> visible;
    for (const MountEntry& mount : mounts) visible[mount.mountPoint] = &mount;
    return visible;
}

// Each folder of a visible gvfs FUSE mount is a location GNOME has mounted.
// Its entries are only listed, never looked at one by one: a look would ask
// the location's server, which may have gone.
std::vector<Volume> GvfsLocations(const std::vector<MountEntry>& mounts) {
    std::vector<Volume> locations;
    for (const auto& [mountPoint, mount] : VisibleMounts(mounts)) {
        if (mount->fsType != "fuse.gvfsd-fuse") continue;
        std::error_code error;
        for (auto entry = std::filesystem::directory_iterator(mountPoint, error);
             !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            locations.push_back({entry->path().string(), GvfsLabel(name)});
        }
    }
    return locations;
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
    std::vector<Volume> volumes;
    for (const auto& [mountPoint, mount] : VisibleMounts(mounts))
        if (HoldsUserFiles(*mount)) volumes.push_back({mountPoint, {}});
    return volumes;  // std::map keeps them sorted by mount point
}

std::vector<Volume> DiscoverVolumes() {
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    return VolumesOf(text.str(), "/dev/disk/by-label");
}

std::vector<Volume> VolumesOf(std::string_view mountInfo, const std::filesystem::path& labelFolder) {
    const auto mounts = ParseMountInfo(mountInfo);
    std::vector<Volume> volumes = UserVolumes(mounts);

    const auto labels = KnownLabels(labelFolder);
    std::map<std::string, std::string> sourceOf;
    for (const MountEntry& mount : mounts) sourceOf[mount.mountPoint] = mount.source;
    for (Volume& volume : volumes) {
        // Only a device path names a device: a source such as "tmpfs" or a
        // FUSE daemon's name would be looked up in the current directory,
        // which may lie on a slow volume.
        const std::string& source = sourceOf[volume.mountPoint];
        if (!source.starts_with("/dev/")) continue;
        std::error_code error;
        const auto device = std::filesystem::canonical(source, error);
        if (error) continue;
        if (auto found = labels.find(device.string()); found != labels.end()) volume.label = found->second;
    }
    for (Volume& location : GvfsLocations(mounts)) volumes.push_back(std::move(location));
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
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
