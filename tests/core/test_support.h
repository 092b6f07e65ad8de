#pragma once
// Fixtures shared by the core tests: a private scratch directory on the real
// file system, a dialog that records what it was asked to show, and a file
// system that fails where a test tells it to.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/directory_listing.h"
#include "core/file_system.h"
#include "core/message_dialog.h"

namespace test {

// A fresh directory below TEST_TMPDIR (or /tmp), removed with everything in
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

// Reads `directory` into `listing` as the window does: the listing is
// replaced only when the read succeeds. Returns 0 or the errno value.
int ReadInto(core::FileSystem& fs, const std::string& directory, core::DirectoryListing& listing);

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
class FaultyFileSystem final : public core::FileSystem {
public:
    enum class Call { RenameNoReplace, RenamePlain, Link, Unlink, Identify, ChangeDirectory, ListDirectory };

    // Every `call` whose (first) path ends in `suffix` fails with `error`.
    void fail(Call call, std::string suffix, int error) { faults_.emplace_back(call, std::move(suffix), error); }
    // Runs before every rename call reaches the disk.
    std::function<void(const std::string& from, const std::string& to)> beforeRename;
    int renameCalls = 0;

    int renameNoReplace(const std::string& from, const std::string& to) override;
    int renamePlain(const std::string& from, const std::string& to) override;
    int link(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int identify(const std::string& path, core::FileId& id) override;
    int changeDirectory(const std::string& path) override;
    int currentDirectory(std::string& path) override;
    int listDirectory(const std::string& dir, std::vector<core::DirEntry>& entries) override;

private:
    int injected(Call call, const std::string& path) const;
    struct Fault {
        Fault(Call c, std::string s, int e) : call(c), suffix(std::move(s)), error(e) {}
        Call call;
        std::string suffix;
        int error;
    };
    std::vector<Fault> faults_;
};

}  // namespace test
