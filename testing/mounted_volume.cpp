#include "testing/mounted_volume.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <thread>

#include "testing/shell.h"

namespace test {
namespace {

struct Ran {
    bool ok = false;
    std::string output;  // stdout and stderr together
};

Ran Run(const std::string& command) {
    Ran ran;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), ::pclose);
    if (pipe == nullptr) return ran;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) ran.output += buffer;
    ran.ok = ::pclose(pipe.release()) == 0;
    return ran;
}

// The first line of a tool's output, for a message of one line.
std::string FirstLine(const std::string& output) { return output.substr(0, output.find('\n')); }

bool CurrentDirectoryIsBelow(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    return current != nullptr && std::string_view(current.get()).starts_with(path);
}

// The process that runs with `text` in its command line, 0 when there is
// none: the FUSE daemon of a volume names the volume's mount point there.
pid_t ProcessNaming(const std::string& text) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        const std::string commandLine{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (commandLine.find(text) != std::string::npos) return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

bool ProcessNames(const std::string& text) { return ProcessNaming(text) != 0; }

}  // namespace

bool AddNewcomer(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    const bool made = fd >= 0 && ::write(fd, "newcomer", 8) == 8;
    if (fd >= 0) ::close(fd);
    return made;
}

const char* NameOf(VolumeKind kind) {
    switch (kind) {
        case VolumeKind::Fat:
            return "FAT32";
        case VolumeKind::Fat12:
            return "FAT12";
        case VolumeKind::Fat16:
            return "FAT16";
        default:
            return "exFAT";
    }
}

MountedVolume::MountedVolume(VolumeKind kind, const std::string& parent, int megabytes) : kind_(kind), parent_(parent) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        unavailable_ = "/dev/fuse is missing here: no FUSE volume can be mounted";
        return;
    }
    const std::string image = parent + "/" + NameOf(kind) + ".img";
    if (!Run("truncate -s " + std::to_string(megabytes) + "M " + ShellQuoted(image)).ok) {
        problem_ = "cannot make the image " + image;
        return;
    }
    const std::string mountPoint = parent + "/" + NameOf(kind);
    ::mkdir(mountPoint.c_str(), 0755);
    mountPoint_ = mountPoint;
    if (format(image)) mount(false);
}

MountedVolume::~MountedVolume() noexcept {
    detach();
    if (!mountPoint_.empty()) ::rmdir(mountPoint_.c_str());
    if (!loopDevice_.empty()) Run("losetup -d " + ShellQuoted(loopDevice_));
}

bool MountedVolume::crashAndRemount() {
    if (!mounted()) return false;
    if (CurrentDirectoryIsBelow(mountPoint_)) (void)::chdir(parent_.c_str());
    const pid_t daemon = ProcessNaming(mountPoint_);
    if (daemon == 0 || ::kill(daemon, SIGKILL) != 0) return false;
    for (int wait = 0; wait < 500 && ProcessNames(mountPoint_); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string target = ShellQuoted(mountPoint_);
    Run("fusermount -uz " + target + " || umount -l " + target);
    isMounted_ = false;
    mount(false);
    return mounted();
}

bool MountedVolume::remountReadOnly() {
    if (!mounted()) return false;
    detach();
    mount(true);
    return mounted();
}

std::string MountedVolume::unmountAndCheck() {
    if (!mounted()) return "not mounted: " + problem_;
    detach();
    const Ran checked = Run((isFat() ? "fsck.fat -n " : "fsck.exfat -n ") + ShellQuoted(device_));
    return checked.ok ? std::string() : checked.output.empty() ? "the check failed" : checked.output;
}

bool MountedVolume::format(const std::string& image) {
    const bool fat = isFat();
    const char* bits = kind_ == VolumeKind::Fat12 ? "12" : kind_ == VolumeKind::Fat16 ? "16" : "32";
    const Ran made =
        Run(fat ? "mkfs.fat -F " + std::string(bits) + " " + ShellQuoted(image) : "mkfs.exfat " + ShellQuoted(image));
    if (!made.ok) {
        problem_ = std::string(fat ? "mkfs.fat failed (is dosfstools installed?): "
                                   : "mkfs.exfat failed (is exfatprogs installed?): ") +
                   FirstLine(made.output);
        return false;
    }
    if (fat) {
        device_ = image;
        return true;
    }
    const Ran loop = Run("losetup -f --show " + ShellQuoted(image));
    if (!loop.ok) {
        unavailable_ = "no loop device can be set up here: " + FirstLine(loop.output);
        return false;
    }
    loopDevice_ = device_ = FirstLine(loop.output);
    return true;
}

void MountedVolume::mount(bool readOnly) {
    const std::string where = ShellQuoted(device_) + " " + ShellQuoted(mountPoint_);
    const bool fat = isFat();
    const Ran mounted = fat ? Run(std::string("fusefat -o ") + (readOnly ? "ro " : "rw+ ") + where)
                            : Run(std::string("mount.exfat-fuse ") + (readOnly ? "-o ro " : "") + where);
    if (!mounted.ok)
        problem_ = std::string(fat ? "fusefat failed (is fusefat installed?): "
                                   : "mount.exfat-fuse failed (is exfat-fuse installed?): ") +
                   FirstLine(mounted.output);
    isMounted_ = mounted.ok;
}

void MountedVolume::detach() noexcept {
    if (!isMounted_) return;
    // Reading a listing makes its directory the current one, which would
    // keep the volume busy.
    if (CurrentDirectoryIsBelow(mountPoint_)) (void)::chdir(parent_.c_str());
    const std::string target = ShellQuoted(mountPoint_);
    // The daemon may still be answering the last calls: try a few times,
    // then detach the mount lazily.
    bool done = false;
    for (int attempt = 0; attempt < 20 && !done; ++attempt) {
        done = Run("fusermount -u " + target + " || umount " + target).ok;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!done) Run("fusermount -uz " + target + " || umount -l " + target);
    // The daemon writes the volume's last sectors (the clean mark among
    // them) as it ends, after the unmount: the volume is whole once it has
    // gone.
    for (int wait = 0; wait < 500 && ProcessNames(mountPoint_); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    isMounted_ = false;
}

std::string MountedVolume::freshDirectory() {
    const std::string dir = mountPoint_ + "/d" + std::to_string(++directories_);
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

}  // namespace test
