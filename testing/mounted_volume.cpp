#include "testing/mounted_volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/shell.h"

namespace test {
namespace {

bool CurrentDirectoryIsBelow(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    return current != nullptr && std::string_view(current.get()).starts_with(path);
}

// The command line of process `pid`, empty when it cannot be read: a
// process that ends while it is read fails the read with ESRCH.
std::string CommandLine(const std::string& pid) {
    const int fd = ::open(("/proc/" + pid + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return text;
}

// The process that runs with `text` in its command line, 0 when there is
// none: the FUSE daemon of a volume names the volume's mount point there.
pid_t ProcessNaming(const std::string& text) {
    std::unique_ptr<DIR, decltype(&::closedir)> proc(::opendir("/proc"), &::closedir);
    if (proc == nullptr) return 0;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (CommandLine(pid).find(text) != std::string::npos) return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

bool ProcessNames(const std::string& text) { return ProcessNaming(text) != 0; }

// The options a desktop mounts a FAT card with (udisks), but for the owner
// and "flush", which writes a file's data as the file is closed: renames
// write none, and the tests' files would each wait for the disk.
constexpr const char* kDesktopVfatOptions = "shortname=mixed,utf8=1,showexec";

// The options a desktop mounts an exFAT card with (udisks), for this
// process's owner.
std::string DesktopExFatOptions() {
    return "uid=" + std::to_string(::getuid()) + ",gid=" + std::to_string(::getgid()) +
           ",iocharset=utf8,errors=remount-ro";
}

// Attaches `image` to a free loop device, without the losetup tool (each
// program started costs much in the tests' own kernel); its path, or empty.
std::string AttachLoop(const std::string& image) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int number = control >= 0 ? ::ioctl(control, LOOP_CTL_GET_FREE) : -1;
    if (control >= 0) ::close(control);
    if (number < 0) return {};
    const std::string device = "/dev/loop" + std::to_string(number);
    const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    const bool attached = loop >= 0 && file >= 0 && ::ioctl(loop, LOOP_SET_FD, file) == 0;
    if (file >= 0) ::close(file);
    if (loop >= 0) ::close(loop);
    return attached ? device : std::string();
}

void DetachLoop(const std::string& device) {
    const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0) return;
    ::ioctl(loop, LOOP_CLR_FD);
    ::close(loop);
}

// Formats `image` with `program` and `arguments` (the image's path comes
// last) as a copy of the first image formatted so beside it (`layout` names
// the arguments): each program started costs much in the tests' own kernel,
// a copy little.
Ran FormatOnce(const std::string& image, const std::string& layout, const std::string& program,
               std::vector<std::string> arguments) {
    std::error_code error;
    const std::string first = image + "-" + layout + "-" + std::to_string(std::filesystem::file_size(image, error));
    if (!std::filesystem::exists(first)) {
        std::filesystem::copy_file(image, first, error);
        arguments.push_back(first);
        const Ran made = RunProgram(program, arguments);
        if (!made.ok) {
            std::filesystem::remove(first, error);
            return made;
        }
    }
    std::filesystem::copy_file(first, image, std::filesystem::copy_options::overwrite_existing, error);
    return {.ok = !error, .output = error.message()};
}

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

MountedVolume::MountedVolume(VolumeKind kind, const std::string& parent, int megabytes, Driver driver, int clusterBytes)
    : kind_(kind), driver_(driver), clusterBytes_(clusterBytes), parent_(parent) {
    if (driver_ == Driver::Fuse && ::access("/dev/fuse", R_OK | W_OK) != 0) {
        unavailable_ = "/dev/fuse is missing here: no FUSE volume can be mounted";
        return;
    }
    const std::string image = parent + "/" + NameOf(kind) + ".img";
    const int file = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool sized = file >= 0 && ::ftruncate(file, off_t{megabytes} * 1024 * 1024) == 0;
    if (file >= 0) ::close(file);
    if (!sized) {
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
    if (loopDevice_.empty()) return;
    if (driver_ == Driver::Kernel)
        DetachLoop(loopDevice_);
    else
        Run("losetup -d " + ShellQuoted(loopDevice_));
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
    readOnly_ = true;
    if (driver_ == Driver::Kernel) {
        if (::mount(device_.c_str(), mountPoint_.c_str(), kernelType(), MS_REMOUNT | MS_RDONLY,
                    kernelOptions().c_str()) != 0)
            problem_ = std::string("the read-only remount failed: ") + std::strerror(errno);
        return mounted();
    }
    detach();
    mount(true);
    return mounted();
}

std::string MountedVolume::unmountAndCheck() {
    if (!mounted()) return "not mounted: " + problem_;
    detach();
    const Ran checked = RunProgram(isFat() ? "fsck.fat" : "fsck.exfat", {"-n", device_});
    return checked.ok ? std::string() : checked.output.empty() ? "the check failed" : checked.output;
}

std::string MountedVolume::checkAndMountAgain() {
    const std::string found = unmountAndCheck();
    if (problem_.empty()) mount(readOnly_);
    return found;
}

bool MountedVolume::format(const std::string& image) {
    const bool fat = isFat();
    const char* bits = kind_ == VolumeKind::Fat12 ? "12" : kind_ == VolumeKind::Fat16 ? "16" : "32";
    Ran made;
    if (driver_ != Driver::Kernel) {
        made = fat ? Run("mkfs.fat -F " + std::string(bits) + " " + ShellQuoted(image))
                   : Run("mkfs.exfat " + ShellQuoted(image));
    } else if (fat) {
        made = FormatOnce(image, bits, "mkfs.fat", {"-F", bits, "-s", "1"});
    } else {
        const std::string clusters = std::to_string(clusterBytes_);
        made = clusterBytes_ == 0 ? FormatOnce(image, "exfat", "mkfs.exfat", {})
                                  : FormatOnce(image, "exfat" + clusters, "mkfs.exfat", {"-c", clusters});
    }
    if (!made.ok) {
        problem_ = std::string(fat ? "mkfs.fat failed (is dosfstools installed?): "
                                   : "mkfs.exfat failed (is exfatprogs installed?): ") +
                   FirstLine(made.output);
        return false;
    }
    if (driver_ == Driver::Kernel) {
        loopDevice_ = device_ = AttachLoop(image);
        if (device_.empty()) problem_ = std::string("no loop device for the image: ") + std::strerror(errno);
        return !device_.empty();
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

const char* MountedVolume::kernelType() const { return isFat() ? "vfat" : "exfat"; }

std::string MountedVolume::kernelOptions() const { return isFat() ? kDesktopVfatOptions : DesktopExFatOptions(); }

void MountedVolume::mountWithKernel(bool readOnly) {
    isMounted_ = ::mount(device_.c_str(), mountPoint_.c_str(), kernelType(), readOnly ? MS_RDONLY : 0,
                         kernelOptions().c_str()) == 0;
    if (isMounted_) return;
    const int error = errno;
    std::string failed = std::string("mount -t ") + kernelType() + " failed: " + std::strerror(error);
    // Debian's user-mode-linux has no exfat module of its own.
    if (error == ENODEV && !isFat()) failed += " (the kernel's exfat module is missing: scripts/setup.sh builds it)";
    (error == ENODEV && !isFat() && std::getenv("CI") == nullptr ? unavailable_ : problem_) = failed;
}

void MountedVolume::mount(bool readOnly) {
    if (driver_ == Driver::Kernel) return mountWithKernel(readOnly);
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
    if (driver_ == Driver::Kernel) {
        isMounted_ = ::umount2(mountPoint_.c_str(), 0) != 0;
        if (isMounted_) problem_ = std::string("umount failed: ") + std::strerror(errno);
        return;
    }
    const std::string target = ShellQuoted(mountPoint_);
    // The daemon may still be answering the last calls: try a few times,
    // then detach the mount lazily.
    // On a busy machine both may take seconds; the waits end as soon as
    // they can.
    bool done = false;
    for (int attempt = 0; attempt < 100 && !done; ++attempt) {
        done = Run("fusermount -u " + target + " || umount " + target).ok;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!done) Run("fusermount -uz " + target + " || umount -l " + target);
    // The daemon writes the volume's last sectors (the clean mark among
    // them) as it ends, after the unmount: the volume is whole once it has
    // gone.
    for (int wait = 0; wait < 3000 && ProcessNames(mountPoint_); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    isMounted_ = false;
}

std::string MountedVolume::freshDirectory() {
    const std::string dir = mountPoint_ + "/d" + std::to_string(++directories_);
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

}  // namespace test
