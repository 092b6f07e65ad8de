// The file-system seam on POSIX (Linux): thin wrappers over the *at() calls
// that return errno.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/interrupted.h"

namespace core {

void UniqueFd::reset(int fd) noexcept {
    // close() is not retried after EINTR: Linux has released the descriptor
    // already, and a second close could hit one another thread just opened.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

// Runs a call that returns -1 and sets errno on failure, retrying when a
// signal interrupted it. Only for calls that are safe to repeat.
template <typename Call>
Result Retried(Call call) {
    return RetriedWhileInterrupted(call) == -1 ? Result(errno) : Result();
}

// The whole of a small file, such as one of /proc, read with plain reads.
Outcome<std::string> ReadWhole(const char* path) {
    const int fd = RetriedWhileInterrupted([&] { return ::open(path, O_RDONLY | O_CLOEXEC); });
    if (fd == -1) return Result(errno);
    const UniqueFd file(fd);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = RetriedWhileInterrupted([&] { return ::read(file.get(), buffer, sizeof buffer); });
        if (got == -1) return Result(errno);
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Runs a call once: a rename or link that a signal interrupted may have
// happened all the same, so that a second attempt would see its own work
// (the name taken, the source gone) as a failure. What an EINTR means is
// left to the caller to find out.
template <typename Call>
Result Once(Call call) {
    return call() == -1 ? Result(errno) : Result();
}

// An open directory stream, closed when it goes out of scope.
class DirectoryStream {
public:
    explicit DirectoryStream(UniqueFd fd) : dir_(::fdopendir(fd.get())) {
        if (dir_ != nullptr) fd.release();  // the stream owns it now
    }
    ~DirectoryStream() noexcept {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

EntryKind KindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISREG(mode) || S_ISLNK(mode)) return EntryKind::File;
    return EntryKind::Special;
}

// Kind of one entry. The type readdir reports is enough for most entries; a
// link is judged by what it points to (a dangling link counts as a file), and
// file systems that report no type are asked with fstatat.
EntryKind KindOf(int dirFd, const dirent& entry) {
    struct stat st {};
    switch (entry.d_type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Directory;
        case DT_LNK:
            if (::fstatat(dirFd, entry.d_name, &st, 0) != 0) return EntryKind::File;
            return KindOfMode(st.st_mode);
        case DT_UNKNOWN:
            if (::fstatat(dirFd, entry.d_name, &st, 0) == 0) return KindOfMode(st.st_mode);
            if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) return KindOfMode(st.st_mode);
            return EntryKind::File;
        default:
            return EntryKind::Special;
    }
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens the directory `path` relative to `dir`, retried after a signal (an
// open that creates nothing is safe to repeat).
Outcome<UniqueFd> OpenDirectoryAt(int dir, const std::string& path) {
    const int fd = RetriedWhileInterrupted(
        [&] { return ::openat(dir, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY); });
    if (fd == -1) return Result(errno);
    return UniqueFd(fd);
}

// A removed directory still reads, as an empty one: only its link count
// tells.
Result StillLinked(int dir) {
    struct stat st {};
    if (Result result = Retried([&] { return ::fstat(dir, &st); }); !result.ok()) return result;
    return st.st_nlink == 0 ? Result(ENOENT) : Result();
}

// The identity of the entry `name` itself (a link is not followed), with the
// extra statx `flags`.
Outcome<FileId> Identify(int dir, const std::string& name, int flags) {
    struct statx st {};
    if (Result result =
            Retried([&] { return ::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW | flags, STATX_INO, &st); });
        !result.ok())
        return result;
    return FileId{::makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
}

// What the status `st` of a file followed past its links tells.
FileStatus StatusOf(const struct stat& st) {
    return {KindOfMode(st.st_mode), static_cast<unsigned long long>(st.st_size)};
}

class PosixFileSystem final : public FileSystem {
public:
    Outcome<UniqueFd> openDirectory(int dir, const std::string& path) override { return OpenDirectoryAt(dir, path); }

    Result changeDirectory(int dir) override {
        return Retried([&] { return ::fchdir(dir); });
    }

    Outcome<std::string> currentDirectory() override {
        // glibc sizes the buffer itself, so paths of any depth work.
        std::unique_ptr<char, decltype(&std::free)> buffer(::getcwd(nullptr, 0), &std::free);
        if (buffer == nullptr) return Result(errno);
        return std::string(buffer.get());
    }

    Outcome<std::vector<DirEntry>> listDirectory(int dir) override {
        // A descriptor of its own, so that the reading starts at the first
        // entry and leaves `dir` as it was.
        Outcome<UniqueFd> own = OpenDirectoryAt(dir, ".");
        if (!own.ok()) return own.result();
        DirectoryStream stream(std::move(own).value());
        if (stream.get() == nullptr) return Result(errno);
        const int fd = ::dirfd(stream.get());
        std::vector<DirEntry> entries;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(stream.get());
            if (entry == nullptr) break;
            if (IsDotOrDotDot(entry->d_name)) continue;
            entries.push_back({entry->d_name, KindOf(fd, *entry)});
        }
        if (errno != 0) return Result(errno);
        if (Result linked = StillLinked(fd); !linked.ok()) return linked;
        return entries;
    }

    Result renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) override {
        // Not retried after EINTR: see Once.
        return Once([&] { return ::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE); });
    }

    Result renamePlain(int fromDir, const std::string& from, int toDir, const std::string& to) override {
        return Once([&] { return ::renameat(fromDir, from.c_str(), toDir, to.c_str()); });
    }

    Result link(int fromDir, const std::string& from, int toDir, const std::string& to) override {
        // Not retried after EINTR: see Once.
        return Once([&] { return ::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0); });
    }

    Result unlink(int dir, const std::string& name) override {
        return Once([&] { return ::unlinkat(dir, name.c_str(), 0); });
    }

    Result makeDirectory(int dir, const std::string& name) override {
        // Not retried after EINTR: the directory may have been made all the same.
        return Once([&] { return ::mkdirat(dir, name.c_str(), 0700); });
    }

    Result removeDirectory(int dir, const std::string& name) override {
        return Once([&] { return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR); });
    }

    Result makeFile(int dir, const std::string& name) override {
        // Not retried after EINTR: the file may have been made all the same.
        const int fd = ::openat(dir, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd == -1) return Result(errno);
        const UniqueFd made(fd);
        return Result();
    }

    Outcome<std::string> mountType(int dir) override {
        struct stat st {};
        if (Result result = Retried([&] { return ::fstat(dir, &st); }); !result.ok()) return result;
        // mountinfo: id parent major:minor root mount-point options... - type source super-options
        const std::string device =
            " " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) + " ";
        const Outcome<std::string> table = ReadWhole("/proc/self/mountinfo");
        if (!table.ok()) return table;
        const std::string& text = table.value();
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line(text.data() + start, end - start);
            start = end + 1;
            const std::size_t id = line.find(device);
            const std::size_t separator = line.find(" - ");
            if (id == std::string_view::npos || separator == std::string_view::npos || id > separator) continue;
            const std::string_view type = line.substr(separator + 3);
            return std::string(type.substr(0, type.find(' ')));
        }
        return Result(ENOENT);
    }

    Outcome<FileId> identify(int dir, const std::string& name) override { return Identify(dir, name, 0); }

    Outcome<FileId> identifyAfresh(int dir, const std::string& name) override {
        return Identify(dir, name, AT_STATX_FORCE_SYNC);
    }

    Outcome<unsigned long long> freeSpace(int dir) override {
        struct statvfs st {};
        if (Result result = Retried([&] { return ::fstatvfs(dir, &st); }); !result.ok()) return result;
        // fusefat tells neither the size nor the free space of a FAT32 card.
        if (st.f_blocks == 0) return Result(ENOTSUP);
        return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
    }

    Outcome<unsigned long> volumeType(int dir) override {
        struct statfs st {};
        if (Result result = Retried([&] { return ::fstatfs(dir, &st); }); !result.ok()) return result;
        // A magic number is 32 bits wide, whatever the width of f_type.
        return static_cast<unsigned long>(static_cast<std::uint32_t>(st.f_type));
    }

    Result flush(int dir) override {
        // A flush asked again writes what is still unwritten: safe to repeat.
        return Retried([&] { return ::fsync(dir); });
    }

    Result flushFile(int dir, const std::string& name) override {
        const int fd = RetriedWhileInterrupted(
            [&] { return ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK); });
        if (fd == -1) return Result(errno);
        const UniqueFd file(fd);
        return Retried([&] { return ::fsync(file.get()); });
    }

    Result flushVolume(int dir) override {
        return Retried([&] { return ::syncfs(dir); });
    }

    Outcome<FileStatus> fileStatus(int dir, const std::string& name) override {
        struct stat st {};
        if (Result result = Retried([&] { return ::fstatat(dir, name.c_str(), &st, 0); }); !result.ok()) return result;
        return StatusOf(st);
    }

    Outcome<FileStatus> openFileStatus(int file) override {
        struct stat st {};
        if (Result result = Retried([&] { return ::fstat(file, &st); }); !result.ok()) return result;
        return StatusOf(st);
    }

    Outcome<UniqueFd> openFile(int dir, const std::string& name) override {
        // An open that creates nothing is safe to repeat.
        const int fd = RetriedWhileInterrupted(
            [&] { return ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
        if (fd == -1) return Result(errno);
        return UniqueFd(fd);
    }

    Outcome<std::size_t> readAt(int file, char* into, std::size_t count, unsigned long long offset) override {
        const ssize_t got =
            RetriedWhileInterrupted([&] { return ::pread(file, into, count, static_cast<off_t>(offset)); });
        if (got == -1) return Result(errno);
        return static_cast<std::size_t>(got);
    }
};

}  // namespace

FileSystem& SystemFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

}  // namespace core
