/*
 * Each override passes its arguments unchanged to one target file system and returns that system's
 * Outcome or Result as it is, so errors come back untouched. A derived class steps in just for
 * calls made on the wrapper itself: what the target calls on itself inside does not come back
 * here. The wrapper keeps no state but its reference to the target.
 */
#pragma once
// A file system that hands every call on to another one (by default the
// system's): a test's or benchmark's own file system overrides only the
// calls it changes.

#include <string>
#include <vector>

#include "core/file_system.h"

namespace test {

// An override that still wants the real effect calls the base version, for example
// ForwardingFileSystem::unlink(dir, name), before or after its own work.
class ForwardingFileSystem : public core::FileSystem {
public:
    // The target is referenced, not owned, so it must outlive this object.
    explicit ForwardingFileSystem(core::FileSystem& to = core::SystemFileSystem()) : to_(to) {}

    core::Outcome<core::UniqueFd> openDirectory(int dir, const std::string& path) override {
        return to_.openDirectory(dir, path);
    }
    core::Result changeDirectory(int dir) override { return to_.changeDirectory(dir); }
    core::Outcome<std::string> currentDirectory() override { return to_.currentDirectory(); }
    core::Outcome<std::vector<core::DirEntry>> listDirectory(int dir) override { return to_.listDirectory(dir); }
    // The two renames are forwarded apart, with no fallback from one to the other: a test can fail
    // this one and leave renamePlain working.
    core::Result renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) override {
        return to_.renameNoReplace(fromDir, from, toDir, to);
    }
    core::Result renamePlain(int fromDir, const std::string& from, int toDir, const std::string& to) override {
        return to_.renamePlain(fromDir, from, toDir, to);
    }
    core::Result link(int fromDir, const std::string& from, int toDir, const std::string& to) override {
        return to_.link(fromDir, from, toDir, to);
    }
    core::Result unlink(int dir, const std::string& name) override { return to_.unlink(dir, name); }
    core::Result makeDirectory(int dir, const std::string& name) override { return to_.makeDirectory(dir, name); }
    core::Result removeDirectory(int dir, const std::string& name) override { return to_.removeDirectory(dir, name); }
    core::Result makeFile(int dir, const std::string& name) override { return to_.makeFile(dir, name); }
    core::Outcome<std::string> mountType(int dir) override { return to_.mountType(dir); }
    core::Outcome<core::FileId> identify(int dir, const std::string& name) override { return to_.identify(dir, name); }
    // This does not go through identify, so a class that changes what identify reports must
    // override both to stay consistent.
    core::Outcome<core::FileId> identifyAfresh(int dir, const std::string& name) override {
        return to_.identifyAfresh(dir, name);
    }
    core::Outcome<unsigned long long> freeSpace(int dir) override { return to_.freeSpace(dir); }
    core::Outcome<unsigned long> volumeType(int dir) override { return to_.volumeType(dir); }
    core::Result flush(int dir) override { return to_.flush(dir); }
    core::Result flushFile(int dir, const std::string& name) override { return to_.flushFile(dir, name); }
    core::Result flushVolume(int dir) override { return to_.flushVolume(dir); }
    core::Outcome<core::FileStatus> fileStatus(int dir, const std::string& name) override {
        return to_.fileStatus(dir, name);
    }
    // Takes an open file instead of a directory and a name; overriding fileStatus leaves it
    // unchanged.
    core::Outcome<core::FileStatus> openFileStatus(int file) override { return to_.openFileStatus(file); }
    core::Outcome<core::UniqueFd> openFile(int dir, const std::string& name) override {
        return to_.openFile(dir, name);
    }
    core::Outcome<std::size_t> readAt(int file, char* into, std::size_t count, unsigned long long offset) override {
        return to_.readAt(file, into, count, offset);
    }

private:
    // Being a reference, the target is fixed at construction and the object cannot be assigned.
    core::FileSystem& to_;
};

}  // namespace test
