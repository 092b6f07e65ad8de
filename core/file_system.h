#pragma once
// The one seam between the core and the operating system. Every file-system
// call of the core goes through a FileSystem, so that tests can put a faulty
// one in its place. Paths and names are byte strings, exactly as the kernel
// takes and returns them.

#include <string>
#include <vector>

namespace core {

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

// Each call returns 0 on success or the errno value of the failure.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // rename without ever replacing `to`; EINVAL where the file system does
    // not support the no-replace flag (or cannot store the name).
    virtual int renameNoReplace(const std::string& from, const std::string& to) = 0;
    // Plain rename(2): replaces an existing `to`.
    virtual int renamePlain(const std::string& from, const std::string& to) = 0;
    virtual int link(const std::string& from, const std::string& to) = 0;
    virtual int unlink(const std::string& path) = 0;
    // lstat: fills `id` of the entry itself (a link is not followed).
    virtual int identify(const std::string& path, FileId& id) = 0;

    virtual int changeDirectory(const std::string& path) = 0;
    virtual int currentDirectory(std::string& path) = 0;
    // Every entry of `dir` but "." and "..", in the order the kernel gives them.
    virtual int listDirectory(const std::string& dir, std::vector<DirEntry>& entries) = 0;
};

// The real file system of this process.
FileSystem& SystemFileSystem();

}  // namespace core
