// The file-system seam on POSIX (Linux): thin wrappers that return errno.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/file_system.h"

namespace core {
namespace {

// Runs a call that returns -1 and sets errno on failure, retrying when a
// signal interrupted it; returns 0 or the errno value.
template <typename Call>
int ErrorOf(Call call) {
    int result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result == -1 ? errno : 0;
}

// An open directory stream, closed when it goes out of scope.
class DirectoryStream {
public:
    explicit DirectoryStream(const std::string& path) : dir_(::opendir(path.c_str())) {}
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

class PosixFileSystem final : public FileSystem {
public:
    int renameNoReplace(const std::string& from, const std::string& to) override {
        return ErrorOf([&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); });
    }

    int renamePlain(const std::string& from, const std::string& to) override {
        return ErrorOf([&] { return ::rename(from.c_str(), to.c_str()); });
    }

    int link(const std::string& from, const std::string& to) override {
        return ErrorOf([&] { return ::link(from.c_str(), to.c_str()); });
    }

    int unlink(const std::string& path) override {
        return ErrorOf([&] { return ::unlink(path.c_str()); });
    }

    int identify(const std::string& path, FileId& id) override {
        struct stat st {};
        if (int error = ErrorOf([&] { return ::lstat(path.c_str(), &st); })) return error;
        id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
        return 0;
    }

    int changeDirectory(const std::string& path) override {
        return ErrorOf([&] { return ::chdir(path.c_str()); });
    }

    int currentDirectory(std::string& path) override {
        // glibc sizes the buffer itself, so paths of any depth work.
        std::unique_ptr<char, decltype(&std::free)> buffer(::getcwd(nullptr, 0), &std::free);
        if (buffer == nullptr) return errno;
        path = buffer.get();
        return 0;
    }

    int listDirectory(const std::string& dir, std::vector<DirEntry>& entries) override {
        DirectoryStream stream(dir);
        if (stream.get() == nullptr) return errno;
        const int fd = ::dirfd(stream.get());
        entries.clear();
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(stream.get());
            if (entry == nullptr) return errno;
            if (IsDotOrDotDot(entry->d_name)) continue;
            entries.push_back({entry->d_name, KindOf(fd, *entry)});
        }
    }
};

}  // namespace

FileSystem& SystemFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

}  // namespace core
