#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test {
namespace {

std::string ScratchRoot() {
    const char* dir = std::getenv("TEST_TMPDIR");
    std::string root = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    ::mkdir(root.c_str(), 0700);
    return root;
}

void RemoveTree(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = ::opendir(path.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") RemoveTree(path + "/" + name);
            }
            ::closedir(dir);
        }
        ::rmdir(path.c_str());
    } else {
        if (S_ISREG(st.st_mode)) MakeMutable(path);
        ::unlink(path.c_str());
    }
}

bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quoted(const std::string& path) {
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

ScratchDir::ScratchDir() {
    std::string pattern = ScratchRoot() + "/scratch-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

void ScratchDir::addFile(const std::string& name) const { std::ofstream(path_ + "/" + name, std::ios::binary) << name; }

void ScratchDir::addDir(const std::string& name) const { ::mkdir((path_ + "/" + name).c_str(), 0755); }

std::vector<std::string> ScratchDir::entries(const std::string& sub) const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(sub.empty() ? path_.c_str() : (path_ + "/" + sub).c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ScratchDir::content(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int ReadInto(core::FileSystem& fs, const std::string& directory, core::DirectoryListing& listing) {
    core::Outcome<core::DirectoryListing> read = core::ReadListing(fs, directory);
    if (!read.ok()) return read.result().error();
    listing = std::move(read).value();
    return 0;
}

bool MakeImmutable(const std::string& path) { return RunQuietly("chattr +i " + Quoted(path)); }

void MakeMutable(const std::string& path) { RunQuietly("chattr -i " + Quoted(path)); }

int FaultyFileSystem::injected(Call call, const std::string& path) const {
    for (const Fault& fault : faults_)
        if (fault.call == call && path.ends_with(fault.suffix)) return fault.error;
    return 0;
}

int FaultyFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    ++renameCalls;
    if (beforeRename) beforeRename(from, to);
    if (int error = injected(Call::RenameNoReplace, from)) return error;
    return core::SystemFileSystem().renameNoReplace(from, to);
}

int FaultyFileSystem::renamePlain(const std::string& from, const std::string& to) {
    ++renameCalls;
    if (beforeRename) beforeRename(from, to);
    if (int error = injected(Call::RenamePlain, from)) return error;
    return core::SystemFileSystem().renamePlain(from, to);
}

int FaultyFileSystem::link(const std::string& from, const std::string& to) {
    if (int error = injected(Call::Link, from)) return error;
    return core::SystemFileSystem().link(from, to);
}

int FaultyFileSystem::unlink(const std::string& path) {
    if (int error = injected(Call::Unlink, path)) return error;
    return core::SystemFileSystem().unlink(path);
}

int FaultyFileSystem::identify(const std::string& path, core::FileId& id) {
    if (int error = injected(Call::Identify, path)) return error;
    return core::SystemFileSystem().identify(path, id);
}

int FaultyFileSystem::changeDirectory(const std::string& path) {
    if (int error = injected(Call::ChangeDirectory, path)) return error;
    return core::SystemFileSystem().changeDirectory(path);
}

int FaultyFileSystem::currentDirectory(std::string& path) { return core::SystemFileSystem().currentDirectory(path); }

int FaultyFileSystem::listDirectory(const std::string& dir, std::vector<core::DirEntry>& entries) {
    if (int error = injected(Call::ListDirectory, dir)) return error;
    return core::SystemFileSystem().listDirectory(dir, entries);
}

}  // namespace test
