// A slow file system for the tests: a FUSE passthrough that mirrors one
// directory and makes every metadata call wait, as a card in a USB reader
// or a network share does. Optionally it reads at a limited rate, and it
// refuses the no-replace rename flag as NFS does, so that a program has to
// rename by a hard link and an unlink there.
//
//   slow_volume_daemon BACKING MOUNT_POINT [--delay-us=N] [--read-bytes-per-second=N]
//                      [--refuse-no-replace] [--slowed-delay-us=N]
//
// SIGUSR1 makes every metadata call from then on wait the slowed delay.
//
// It runs in the foreground until the volume is unmounted (or it gets
// SIGTERM, SIGINT or SIGHUP, when it unmounts the volume itself). Every
// path it is handed is looked up below the backing directory's descriptor.
// The kernel caches neither names nor attributes, so every lookup reaches
// the daemon, and waits.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <fuse3/fuse_lowlevel.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Settings {
    int backing = -1;                           // the mirrored directory
    std::atomic<long long> delayUs{0};          // added to each metadata call
    long long slowedDelayUs = 0;                // the delay after SIGUSR1
    unsigned long long readBytesPerSecond = 0;  // 0: reads as fast as the disk
    bool refuseNoReplace = false;
};

Settings settings;

// The path FUSE hands over ("/a/b"), relative to the backing directory.
const char* Relative(const char* path) { return path[1] == '\0' ? "." : path + 1; }

void Wait() {
    const long long delay = settings.delayUs.load();
    if (delay > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay));
}

void SlowDown(int) { settings.delayUs.store(settings.slowedDelayUs); }

// 0, or the negated errno of a call that failed, as FUSE wants it.
int Outcome(int result) { return result < 0 ? -errno : 0; }

void* Init(fuse_conn_info*, fuse_config* config) {
    config->use_ino = 1;        // the backing files' own inode numbers
    config->hard_remove = 1;    // an open file that is unlinked goes, with no hidden name left behind
    config->entry_timeout = 0;  // every lookup reaches the daemon
    config->negative_timeout = 0;
    config->attr_timeout = 0;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    Wait();
    if (fi != nullptr) return Outcome(::fstat(static_cast<int>(fi->fh), st));
    return Outcome(::fstatat(settings.backing, Relative(path), st, AT_SYMLINK_NOFOLLOW));
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
    Wait();
    const ssize_t length = ::readlinkat(settings.backing, Relative(path), buffer, size - 1);
    if (length < 0) return -errno;
    buffer[length] = '\0';
    return 0;
}

int MakeDirectory(const char* path, mode_t mode) {
    Wait();
    return Outcome(::mkdirat(settings.backing, Relative(path), mode));
}

int Unlink(const char* path) {
    Wait();
    return Outcome(::unlinkat(settings.backing, Relative(path), 0));
}

int RemoveDirectory(const char* path) {
    Wait();
    return Outcome(::unlinkat(settings.backing, Relative(path), AT_REMOVEDIR));
}

int Symlink(const char* target, const char* path) {
    Wait();
    return Outcome(::symlinkat(target, settings.backing, Relative(path)));
}

int Rename(const char* from, const char* to, unsigned int flags) {
    Wait();
    if ((flags & RENAME_NOREPLACE) != 0 && settings.refuseNoReplace) return -EINVAL;
    return Outcome(::renameat2(settings.backing, Relative(from), settings.backing, Relative(to), flags));
}

int Link(const char* from, const char* to) {
    Wait();
    return Outcome(::linkat(settings.backing, Relative(from), settings.backing, Relative(to), 0));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info*) {
    Wait();
    return Outcome(::fchmodat(settings.backing, Relative(path), mode, 0));
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    Wait();
    return Outcome(::fchownat(settings.backing, Relative(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    Wait();
    if (fi != nullptr) return Outcome(::ftruncate(static_cast<int>(fi->fh), size));
    const int fd = ::openat(settings.backing, Relative(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    const int result = Outcome(::ftruncate(fd, size));
    ::close(fd);
    return result;
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* fi) {
    Wait();
    if (fi != nullptr) return Outcome(::futimens(static_cast<int>(fi->fh), times));
    return Outcome(::utimensat(settings.backing, Relative(path), times, AT_SYMLINK_NOFOLLOW));
}

int Open(const char* path, fuse_file_info* fi) {
    Wait();
    const int fd = ::openat(settings.backing, Relative(path), (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    Wait();
    const int fd = ::openat(settings.backing, Relative(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t count = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
    if (count < 0) return -errno;
    if (settings.readBytesPerSecond > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<unsigned long long>(count) * 1'000'000ULL /
                                                              settings.readBytesPerSecond));
    return static_cast<int>(count);
}

int Write(const char*, const char* buffer, std::size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t count = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return count < 0 ? -errno : static_cast<int>(count);
}

int StatFs(const char*, struct statvfs* st) { return Outcome(::fstatvfs(settings.backing, st)); }

int Release(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int Fsync(const char*, int dataOnly, fuse_file_info* fi) {
    Wait();
    const int fd = static_cast<int>(fi->fh);
    return Outcome(dataOnly != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

int OpenDirectory(const char* path, fuse_file_info* fi) {
    Wait();
    const int fd = ::openat(settings.backing, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    fi->fh = reinterpret_cast<uint64_t>(directory);
    return 0;
}

// The whole directory in one go (offset 0): FUSE keeps it and hands it out
// in the pieces the kernel asks for.
int ReadDirectory(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
    Wait();
    DIR* directory = reinterpret_cast<DIR*>(fi->fh);
    ::rewinddir(directory);
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) return 0;
    }
    return -errno;
}

int ReleaseDirectory(const char*, fuse_file_info* fi) {
    ::closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int FsyncDirectory(const char*, int dataOnly, fuse_file_info* fi) {
    Wait();
    const int fd = ::dirfd(reinterpret_cast<DIR*>(fi->fh));
    return Outcome(dataOnly != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

fuse_operations Operations() {
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.mkdir = MakeDirectory;
    ops.unlink = Unlink;
    ops.rmdir = RemoveDirectory;
    ops.symlink = Symlink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.truncate = Truncate;
    ops.utimens = SetTimes;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.release = Release;
    ops.fsync = Fsync;
    ops.opendir = OpenDirectory;
    ops.readdir = ReadDirectory;
    ops.releasedir = ReleaseDirectory;
    ops.fsyncdir = FsyncDirectory;
    return ops;
}

// The value of "--name=value" when `argument` is that option.
const char* ValueOf(const char* argument, const char* option) {
    const std::size_t length = std::strlen(option);
    return std::strncmp(argument, option, length) == 0 && argument[length] == '=' ? argument + length + 1 : nullptr;
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s BACKING MOUNT_POINT [--delay-us=N] [--read-bytes-per-second=N] "
                 "[--refuse-no-replace] [--slowed-delay-us=N]\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage(argv[0]);
    for (int i = 3; i < argc; ++i) {
        if (const char* value = ValueOf(argv[i], "--delay-us"))
            settings.delayUs.store(std::strtoll(value, nullptr, 10));
        else if (const char* slowed = ValueOf(argv[i], "--slowed-delay-us"))
            settings.slowedDelayUs = std::strtoll(slowed, nullptr, 10);
        else if (const char* rate = ValueOf(argv[i], "--read-bytes-per-second"))
            settings.readBytesPerSecond = std::strtoull(rate, nullptr, 10);
        else if (std::strcmp(argv[i], "--refuse-no-replace") == 0)
            settings.refuseNoReplace = true;
        else
            return Usage(argv[0]);
    }
    std::signal(SIGUSR1, SlowDown);
    settings.backing = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (settings.backing < 0) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // The FUSE command line: foreground, and the mount point. The kernel
    // checks permissions as on any other volume.
    char* fuseArguments[] = {argv[0],
                             const_cast<char*>("-f"),
                             const_cast<char*>("-o"),
                             const_cast<char*>("default_permissions,fsname=slow_volume,subtype=slow_volume"),
                             argv[2],
                             nullptr};
    const fuse_operations ops = Operations();
    return fuse_main(5, fuseArguments, &ops, nullptr);
}
