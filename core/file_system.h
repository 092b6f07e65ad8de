#pragma once
// The one seam between the core and the operating system. Every file-system
// call of the core goes through a FileSystem, so that tests can put a faulty
// one in its place. Paths and names are byte strings, exactly as the kernel
// takes and returns them.
//
// Calls that take a name take the directory it is relative to as well, an
// open directory descriptor (or kCurrentDirectory), as the *at() calls of
// POSIX do: the core works relative to the directory it has open, so that a
// renamed parent, a changed current directory or a path longer than PATH_MAX
// changes nothing. A name that starts with "/" ignores the directory.

#include <fcntl.h>
#include <linux/magic.h>

#include <cstddef>
#include <string>
#include <vector>

#include "core/result.h"

namespace core {

// Stands for the process's current directory where a directory is asked for.
inline constexpr int kCurrentDirectory = AT_FDCWD;

// An open file descriptor, closed when its owner goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() noexcept { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (a failed close is not retried: the
    // descriptor is gone either way) and takes `fd`.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

enum class EntryKind {
    File,       // a regular file, or a link to anything but a directory
    Directory,  // a directory, or a link to one
    Special,    // device, pipe or socket
};

struct DirEntry {
    std::string name;
    EntryKind kind;
};

struct FileId {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileId&) const = default;
};

// What a file is and how long, as looked at before it is read.
struct FileStatus {
    EntryKind kind = EntryKind::File;
    unsigned long long size = 0;  // in bytes
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens the directory `path` (relative to `dir`) for reading, never as
    // the process's controlling terminal and closed on exec.
    virtual Outcome<UniqueFd> openDirectory(int dir, const std::string& path) = 0;
    // Makes the open directory `dir` the process's current directory.
    virtual Result changeDirectory(int dir) = 0;
    virtual Outcome<std::string> currentDirectory() = 0;
    // Every entry of the open directory `dir` but "." and "..", in the order
    // the kernel gives them. Reads from the start each time and leaves `dir`
    // open. A directory that has been removed fails with ENOENT.
    virtual Outcome<std::vector<DirEntry>> listDirectory(int dir) = 0;

    // rename without ever replacing `to`; EINVAL where the file system does
    // not support the no-replace flag (or cannot store the name).
    virtual Result renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) = 0;
    // Plain rename(2): replaces an existing `to`.
    virtual Result renamePlain(int fromDir, const std::string& from, int toDir, const std::string& to) = 0;
    virtual Result link(int fromDir, const std::string& from, int toDir, const std::string& to) = 0;
    virtual Result unlink(int dir, const std::string& name) = 0;
    // Makes an empty directory `name`; EEXIST when the name is taken.
    virtual Result makeDirectory(int dir, const std::string& name) = 0;
    // Removes the empty directory `name`.
    virtual Result removeDirectory(int dir, const std::string& name) = 0;
    // Makes an empty file `name`; EEXIST when the name is taken.
    virtual Result makeFile(int dir, const std::string& name) = 0;
    // The type of the volume that holds the open directory `dir`, as the
    // kernel's table of mounts names it ("ext4", "fuse.gvfsd-fuse").
    virtual Outcome<std::string> mountType(int dir) = 0;
    // The identity of the entry itself (a link is not followed).
    virtual Outcome<FileId> identify(int dir, const std::string& name) = 0;
    // The same, asked of the volume itself: the kernel side of a FUSE
    // volume may remember, for a second, a name whose file has left it
    // (after a change of letter case, the new spelling as an alias of the
    // file), and identify() would find the name taken.
    virtual Outcome<FileId> identifyAfresh(int dir, const std::string& name) = 0;
    // The bytes that may still be written to the volume of the open
    // directory `dir` (statvfs: the blocks available, times their size);
    // ENOTSUP where the volume does not tell its size.
    virtual Outcome<unsigned long long> freeSpace(int dir) = 0;
    // The kind of volume the open directory `dir` lies on: statfs's f_type,
    // the magic number of its file system.
    virtual Outcome<unsigned long> volumeType(int dir) = 0;
    // Writes the entries of the open directory `dir` out to its volume
    // (fsync); EINVAL, ENOSYS or ENOTSUP where the volume offers no such
    // flush.
    virtual Result flush(int dir) = 0;
    // Writes the file `name` (relative to `dir`) out to its volume: fsync of
    // the file, opened for reading. fusefat writes the directory entries it
    // holds back only then, not on a flush of the directory.
    virtual Result flushFile(int dir, const std::string& name) = 0;
    // Writes out all that the volume of the open directory `dir` holds
    // unwritten, its files' own entries too (syncfs). The kernel's FAT
    // writes a renamed file's new entry with the file's first cluster and
    // size only then, or when it writes the file back on its own; a flush of
    // the directory writes the entry without them.
    virtual Result flushVolume(int dir) = 0;

    // What the file `name` (relative to `dir`) is, a link followed: File for
    // a regular file alone.
    virtual Outcome<FileStatus> fileStatus(int dir, const std::string& name) = 0;
    // The same, of the open file `file`.
    virtual Outcome<FileStatus> openFileStatus(int file) = 0;
    // Opens the file `name` (relative to `dir`) for reading, never as the
    // process's controlling terminal, without waiting for a pipe's writer
    // (O_NONBLOCK) and closed on exec.
    virtual Outcome<UniqueFd> openFile(int dir, const std::string& name) = 0;
    // Reads at most `count` bytes of the open file `file` from `offset` on
    // into `into` (pread): the bytes read, fewer near the file's end and 0
    // past it.
    virtual Outcome<std::size_t> readAt(int file, char* into, std::size_t count, unsigned long long offset) = 0;
};

// Volume types (FileSystem::volumeType) of the kernel's network clients:
// SMB (cifs, SMB 1.0 and SMB 2 or later) and NFS.
inline bool IsSmbShare(unsigned long volumeType) {
    return volumeType == CIFS_SUPER_MAGIC || volumeType == SMB2_SUPER_MAGIC;
}
inline bool IsNetworkShare(unsigned long volumeType) { return IsSmbShare(volumeType) || volumeType == NFS_SUPER_MAGIC; }
// The kernel's own FAT (vfat, msdos).
inline bool IsKernelFat(unsigned long volumeType) { return volumeType == MSDOS_SUPER_MAGIC; }
// The kernel's own exFAT (exfat-fuse is a FUSE volume).
inline bool IsKernelExFat(unsigned long volumeType) { return volumeType == EXFAT_SUPER_MAGIC; }
// A volume served through FUSE, whose mount type (FileSystem::mountType)
// names its daemon.
inline bool IsFuseVolume(unsigned long volumeType) { return volumeType == FUSE_SUPER_MAGIC; }

// The real file system of this process.
FileSystem& SystemFileSystem();

}  // namespace core
