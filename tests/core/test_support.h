#pragma once
// Fixtures shared by the core tests: a private scratch directory on the real
// file system, a dialog that records what it was asked to show, and a file
// system that fails where a test tells it to.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/directory_listing.h"
#include "core/file_system.h"
#include "core/message_dialog.h"

namespace test {

// A fresh directory below the tests' temporary directory, removed with everything in
// it (immutable flags included) when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Creates a file whose content is its own name, so that a file that
    // was overwritten by another shows it.
    void addFile(const std::string& name) const;
    void addDir(const std::string& name) const;
    // Every entry of the directory (hidden ones too), sorted bytewise.
    std::vector<std::string> entries(const std::string& sub = "") const;
    std::string content(const std::string& name) const;

private:
    std::string path_;
};

// Writes `size` random bytes to a new file `path` and returns them.
std::string WriteRandomFile(const std::string& path, std::size_t size);
// Every entry of the directory `path` (hidden ones too), sorted bytewise.
std::vector<std::string> EntriesOf(const std::string& path);
// The bytes of the file `path`; empty when it cannot be read.
std::string ContentOf(const std::string& path);

// The files of a camera's folder, each of random bytes, and the names they
// must be under: what a batch did to them is checked against it.
class CameraFiles {
public:
    // Writes `count` files IMG_1001.JPG, IMG_1002.JPG, ... to `directory`.
    // Their sizes grow from `smallest` bytes on.
    CameraFiles(std::string directory, int count, std::size_t smallest = 2000);
    // Each file must now be under `newName` of the name it had.
    void renamed(const std::function<std::string(const std::string&)>& newName);
    // The file `from` alone must now be under `to`.
    void renamed(const std::string& from, const std::string& to);
    // The directory holds exactly the expected names, each with its bytes;
    // else which names are missing, unexpected or hold other bytes.
    testing::AssertionResult intact() const;
    // After a batch that ended early: every file is under exactly one name,
    // the one it had or `newName` of it, with its bytes, and the directory
    // holds nothing else. Tells how many have the new name.
    testing::AssertionResult intactUnderOldOrNewName(const std::function<std::string(const std::string&)>& newName,
                                                     std::size_t& renamed) const;
    const std::string& directory() const { return directory_; }

private:
    std::string directory_;
    std::map<std::string, std::string> expected_;  // name -> the bytes it must hold
};

// One of the operations a user runs on a camera folder: how to run it, and
// the new name it gives each file (its own name for a file it leaves).
struct CardStep {
    const char* what;
    std::function<core::RenameReport(core::Services, core::DirectoryListing&)> run;
    std::function<std::string(const std::string&)> newName;
};

// A header, a longer word, a change of letter case only and a single
// rename, run in turn on the files of a CameraFiles folder.
const std::vector<CardStep>& CardSteps();

// Runs `step` on `files`'s folder with `fs`: every file it names must get
// its new name, with no dialog, its bytes intact and nothing else there.
void RunCardStep(core::FileSystem& fs, const CardStep& step, CameraFiles& files);
// The same, renaming through `through`, another way to the same folder (a
// share's folder as its client mounts it, where `files` is checked on the
// server).
void RunCardStep(core::FileSystem& fs, const CardStep& step, CameraFiles& files, const std::string& through);

// Reads `directory` into `listing` as the window does: the listing is
// replaced only when the read succeeds.
core::Result ReadInto(core::FileSystem& fs, const std::string& directory, core::DirectoryListing& listing);

// The path `name` has relative to the open directory `dir` (or the current
// directory), as the kernel sees it now; the directory's own path for an
// empty name.
std::string PathOf(int dir, const std::string& name = "");

// Whether chattr +i works here (it needs root and a file system with
// inode flags, such as ext4).
bool MakeImmutable(const std::string& path);
void MakeMutable(const std::string& path);

class RecordingDialog final : public core::MessageDialog {
public:
    void show(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// Forwards to the real file system, except for the calls a test makes fail.
// A call is matched by its kind and by any of the paths it names (each an
// absolute path, as PathOf gives it), so that a fault set up on
// "card/IMG_0001.JPG" hits whether the core reaches the file by a path or
// relative to an open directory.
class FaultyFileSystem final : public core::FileSystem {
public:
    enum class Call {
        Any,
        OpenDirectory,
        ChangeDirectory,
        CurrentDirectory,
        ListDirectory,
        RenameNoReplace,
        RenamePlain,
        Link,
        Unlink,
        MakeDirectory,
        RemoveDirectory,
        Identify,
        FreeSpace,
        Flush,
        FlushFile,
        MakeFile,
        VolumeType,
        FlushVolume,
        FileStatus,  // fileStatus and openFileStatus
        OpenFile,
        ReadAt,
    };
    static constexpr int kForever = -1;

    struct Fault {
        Call call = Call::Any;
        std::string match;                       // text one of the call's paths holds; "" matches every call
        bool suffix = true;                      // the path ends with `match` (else: holds it anywhere)
        int nth = 1;                             // the first matching call that fails, counted from 1
        int times = kForever;                    // how many matching calls fail from the n-th on
        int error = 0;                           // the errno reported; 0 gives the real call's own result
        bool afterRealCall = false;              // make the real call, then report `error` (work done, EINTR told)
        bool pretendDone = false;                // report success without making the call (error must be 0)
        std::function<void()> before = nullptr;  // runs before each failing call reaches the disk
    };

    void inject(Fault fault) { faults_.push_back({std::move(fault), 0}); }
    // Every `call` with a path that ends in `suffix` fails with `error`.
    void fail(Call call, std::string suffix, int error) {
        inject({.call = call, .match = std::move(suffix), .error = error});
    }
    // How many calls of this kind were made (Any: of every kind).
    int calls(Call call) const;
    // What freeSpace answers, where set; else the real volume's.
    std::optional<unsigned long long> freeBytes;
    // What volumeType answers, where set; else the real volume's.
    std::optional<unsigned long> volumeTypeIs;

    core::Outcome<core::UniqueFd> openDirectory(int dir, const std::string& path) override;
    core::Result changeDirectory(int dir) override;
    core::Outcome<std::string> currentDirectory() override;
    core::Outcome<std::vector<core::DirEntry>> listDirectory(int dir) override;
    core::Result renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) override;
    core::Result renamePlain(int fromDir, const std::string& from, int toDir, const std::string& to) override;
    core::Result link(int fromDir, const std::string& from, int toDir, const std::string& to) override;
    core::Result unlink(int dir, const std::string& name) override;
    core::Result makeDirectory(int dir, const std::string& name) override;
    core::Result removeDirectory(int dir, const std::string& name) override;
    core::Result makeFile(int dir, const std::string& name) override;
    // Never fails: the real volume's type.
    core::Outcome<std::string> mountType(int dir) override;
    core::Outcome<core::FileId> identify(int dir, const std::string& name) override;
    // Counted and faulted as Identify.
    core::Outcome<core::FileId> identifyAfresh(int dir, const std::string& name) override;
    core::Outcome<unsigned long long> freeSpace(int dir) override;
    core::Outcome<unsigned long> volumeType(int dir) override;
    core::Result flush(int dir) override;
    core::Result flushFile(int dir, const std::string& name) override;
    core::Result flushVolume(int dir) override;
    core::Outcome<core::FileStatus> fileStatus(int dir, const std::string& name) override;
    core::Outcome<core::FileStatus> openFileStatus(int file) override;
    core::Outcome<core::UniqueFd> openFile(int dir, const std::string& name) override;
    core::Outcome<std::size_t> readAt(int file, char* into, std::size_t count, unsigned long long offset) override;

private:
    struct Armed {
        Fault fault;
        int seen;  // matching calls so far
    };
    // The fault that this call meets, if any; counts the call for every
    // fault it matches.
    const Fault* firing(Call call, const std::vector<std::string>& paths);
    // Runs `real` unless a fault fires; `paths` names the call's paths, asked
    // only when there are faults to match.
    template <class Paths, class Real>
    auto intercept(Call call, Paths paths, Real real) -> decltype(real());

    std::vector<Armed> faults_;
    std::map<Call, int> calls_;
};

}  // namespace test
