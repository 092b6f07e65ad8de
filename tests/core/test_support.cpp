/*
 * Supports the file tests with scratch directories, random picture files whose bytes are tracked
 * across renames, and a file system that fails on demand. CameraFiles writes the files and keeps a
 * map of expected names to bytes; RunCardStep runs one step on them, moves the map along and
 * compares it with the disk. FaultyFileSystem passes its calls to the system's file system, nearly
 * all of them through intercept, which counts the call, looks for an armed fault and decides what
 * is done and what is told. Faults are matched on full paths, which PathOf builds from a
 * descriptor and a name.
 */
#include "tests/core/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <type_traits>

#include "core/batch_rename.h"
#include "core/single_rename.h"
#include "testing/scratch.h"
#include "testing/shell.h"

namespace test {
namespace {

// Deletes depth first, since rmdir only takes an empty directory. lstat does not follow links, so
// a symbolic link is unlinked itself and the tree it points to is left alone. A path that does not
// exist, the empty one included, ends the call at once.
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
        // A file left immutable by MakeImmutable cannot be unlinked, so the flag is taken off
        // first. This starts a shell command for each regular file.
        if (S_ISREG(st.st_mode)) MakeMutable(path);
        ::unlink(path.c_str());
    }
}

// True only if the command ran and exited with 0; its output and error text are both discarded.
bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

// An empty path means that no directory could be made. ADD_FAILURE marks the test as failed but
// does not stop it, and the destructor then finds nothing to remove.
ScratchDir::ScratchDir() : path_(UniqueDirectory(TemporaryRoot(), "scratch")) {
    if (path_.empty()) ADD_FAILURE() << "no scratch directory: " << std::strerror(errno);
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

// The file's content is the name it was created with, so that after a rename content("b.jpg")
// still tells which file stands there: "a.jpg" if that one was moved.
void ScratchDir::addFile(const std::string& name) const { std::ofstream(path_ + "/" + name, std::ios::binary) << name; }

void ScratchDir::addDir(const std::string& name) const { ::mkdir((path_ + "/" + name).c_str(), 0755); }

std::vector<std::string> ScratchDir::entries(const std::string& sub) const {
    return EntriesOf(sub.empty() ? path_ : path_ + "/" + sub);
}

// A file that cannot be opened gives "", the same as an empty one; tests compare with "" to see
// that a name is gone.
std::string ScratchDir::content(const std::string& name) const { return ContentOf(path_ + "/" + name); }

// The generator is seeded once per process, so files differ from each other and from run to run.
// The bytes are returned for a later comparison with the disk.
std::string WriteRandomFile(const std::string& path, std::size_t size) {
    static std::mt19937 random(std::random_device{}());
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
}

// Sizes grow by 37 bytes per file, so no two files have the same length: with smallest 100,
// IMG_1001.JPG has 137 bytes and IMG_1002.JPG 174. The body reads directory_, because the
// parameter was moved from.
CameraFiles::CameraFiles(std::string directory, int count, std::size_t smallest) : directory_(std::move(directory)) {
    for (int i = 1; i <= count; ++i) {
        const std::string name = "IMG_" + std::to_string(1000 + i) + ".JPG";
        expected_[name] = WriteRandomFile(directory_ + "/" + name, smallest + 37 * i);
    }
}

// Changes only the expectation, not the disk. The new map is built apart, so a new name that
// equals another file's old name does no harm while the loop runs; two files given the same new
// name would leave one entry.
void CameraFiles::renamed(const std::function<std::string(const std::string&)>& newName) {
    std::map<std::string, std::string> now;
    for (auto& [name, bytes] : expected_) now[newName(name)] = std::move(bytes);
    expected_ = std::move(now);
}

// Changes the key inside the extracted node, so the bytes are not copied. A name that is not
// expected is ignored, and if `to` is already expected, its entry stays and the moved one is
// dropped.
void CameraFiles::renamed(const std::string& from, const std::string& to) {
    auto node = expected_.extract(from);
    if (node.empty()) return;
    node.key() = to;
    expected_.insert(std::move(node));
}

// Compares both ways: each expected file must be there with its bytes, and no other entry may be.
// All differences are gathered into one message.
testing::AssertionResult CameraFiles::intact() const {
    std::string wrong;
    std::map<std::string, std::string> found;
    for (const std::string& name : EntriesOf(directory_)) found[name] = ContentOf(directory_ + "/" + name);
    for (const auto& [name, bytes] : expected_) {
        const auto there = found.find(name);
        if (there == found.end())
            wrong += " missing: " + name + ";";
        else if (there->second != bytes)
            wrong += " other bytes: " + name + ";";
    }
    for (const auto& [name, bytes] : found)
        if (!expected_.contains(name)) wrong += " unexpected: " + name + ";";
    if (wrong.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << directory_ << ":" << wrong;
}

// For a run that may have stopped midway: each file must stand under exactly one of its two names.
// newName has to change every name, since an unchanged one would be found as both old and new and
// told as "under both names".
testing::AssertionResult CameraFiles::intactUnderOldOrNewName(
    const std::function<std::string(const std::string&)>& newName, std::size_t& renamed) const {
    std::string wrong;
    std::map<std::string, std::string> found;
    for (const std::string& name : EntriesOf(directory_)) found[name] = ContentOf(directory_ + "/" + name);
    renamed = 0;
    for (const auto& [name, bytes] : expected_) {
        const std::string next = newName(name);
        const bool old = found.contains(name), now = found.contains(next);
        if (old == now) wrong += (old ? " under both names: " : " lost: ") + name + ";";
        if (old && found[name] != bytes) wrong += " other bytes: " + name + ";";
        if (now && found[next] != bytes) wrong += " other bytes: " + next + ";";
        renamed += now ? 1 : 0;
        // What is accounted for is taken out, so that whatever remains after the loop is
        // unexpected.
        found.erase(name);
        found.erase(next);
    }
    for (const auto& [name, bytes] : found) wrong += " unexpected: " + name + ";";
    if (wrong.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << directory_ << ":" << wrong;
}

// The steps build on each other and must run in this order on the same files. The first file goes
// from IMG_1001.JPG to H_IMG_1001.JPG, H_HOLIDAY_1001.JPG, H_holiday_1001.JPG and last to the name
// in singleNew. Each newName must predict what its run does, as RunCardStep checks one against the
// other.
const std::vector<CardStep>& CardSteps() {
    static const std::string single = "H_holiday_1001.JPG";
    static const std::string singleNew = "First picture of the day.JPG";
    static const std::vector<CardStep> steps = {
        {"header",
         [](core::Services services, core::DirectoryListing& list) { return core::PrefixAll(services, list, "H_"); },
         [](const std::string& name) { return "H_" + name; }},
        {"longer word",
         [](core::Services services, core::DirectoryListing& list) {
             return core::ReplaceFirstInAll(services, list, "IMG", "HOLIDAY");
         },
         [](const std::string& name) { return core::ReplaceFirst(name, "IMG", "HOLIDAY"); }},
        {"case-only amend",
         [](core::Services services, core::DirectoryListing& list) {
             return core::ReplaceFirstInAll(services, list, "HOLIDAY", "holiday");
         },
         [](const std::string& name) { return core::ReplaceFirst(name, "HOLIDAY", "holiday"); }},
        {"single rename",
         [](core::Services services, core::DirectoryListing& list) {
             core::SharedState state;
             core::BeginRename(state, list.Directory + "/" + single);
             state.NewName = singleNew;
             return core::ConfirmRename(services, state, list);
         },
         [](const std::string& name) { return name == single ? singleNew : name; }},
    };
    return steps;
}

void RunCardStep(core::FileSystem& fs, const CardStep& step, CameraFiles& files) {
    RunCardStep(fs, step, files, files.directory());
}

// `through` is the path by which the directory is opened and listed, and may be another path to it
// than files.directory(), where intact() looks afterwards.
void RunCardStep(core::FileSystem& fs, const CardStep& step, CameraFiles& files, const std::string& through) {
    SCOPED_TRACE(std::string(step.what) + " in " + through);
    core::DirectoryListing list;
    ASSERT_TRUE(ReadInto(fs, through, list).ok());
    std::size_t renaming = 0;
    // Only names the step changes count as renamed: the single rename expects 1, however many
    // files are listed.
    for (const std::string& name : list.Names) renaming += step.newName(name) != name ? 1 : 0;
    RecordingDialog dialog;
    const core::RenameReport report = step.run({fs, dialog}, list);
    EXPECT_EQ(report.renamed, renaming);
    EXPECT_TRUE(dialog.texts.empty()) << dialog.texts.front();
    EXPECT_TRUE(report.flushed.ok()) << report.flushed.error();
    // The expectation must move to the new names before intact() compares it with the disk.
    files.renamed(step.newName);
    EXPECT_TRUE(files.intact());
}

// Sorted by bytes, because readdir gives no order: "IMG.JPG" comes before "img.JPG". A directory
// that cannot be opened gives an empty list.
std::vector<std::string> EntriesOf(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ContentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// On failure the caller's listing is left as it was.
core::Result ReadInto(core::FileSystem& fs, const std::string& directory, core::DirectoryListing& listing) {
    core::Outcome<core::DirectoryListing> read = core::ReadListing(fs, directory);
    if (!read.ok()) return read.result();
    listing = std::move(read).value();
    return {};
}

// Follows the rule of the system's *at calls: an absolute name ignores `dir`. With `dir` open on
// /tmp/x, "a.jpg" gives /tmp/x/a.jpg and an empty name gives /tmp/x. Nothing is normalized, so
// "./a.jpg" keeps its dot.
std::string PathOf(int dir, const std::string& name) {
    if (name.starts_with('/')) return name;
    std::string base;
    if (dir == core::kCurrentDirectory) {
        std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        base = cwd != nullptr ? cwd.get() : "";
    } else {
        char target[8192];
        const std::string link = "/proc/self/fd/" + std::to_string(dir);
        // readlink adds no terminating zero, so the string is built from the returned size.
        const ssize_t size = ::readlink(link.c_str(), target, sizeof target);
        base = size > 0 ? std::string(target, static_cast<std::size_t>(size)) : "";
    }
    return name.empty() ? base : base + "/" + name;
}

// False where chattr is refused, for want of privilege or of support by the file system, so
// callers can tell whether the flag was set.
bool MakeImmutable(const std::string& path) { return RunQuietly("chattr +i " + ShellQuoted(path)); }

void MakeMutable(const std::string& path) { RunQuietly("chattr -i " + ShellQuoted(path)); }

int FaultyFileSystem::calls(Call call) const {
    if (call != Call::Any) return calls_.contains(call) ? calls_.at(call) : 0;
    int all = 0;
    for (const auto& [kind, count] : calls_) all += count;
    return all;
}

// Returns the first armed fault whose window holds this call, or null. The loop goes on after a
// hit because each matching fault keeps its own count: with one fault for the first rename and one
// for the second, both must see the first call for the second to fire on time.
const FaultyFileSystem::Fault* FaultyFileSystem::firing(Call call, const std::vector<std::string>& paths) {
    const Fault* fires = nullptr;
    for (Armed& armed : faults_) {
        const Fault& fault = armed.fault;
        if (fault.call != Call::Any && fault.call != call) continue;
        const bool matches =
            fault.match.empty() || std::any_of(paths.begin(), paths.end(), [&](const std::string& p) {
                return fault.suffix ? p.ends_with(fault.match) : p.find(fault.match) != std::string::npos;
            });
        if (!matches) continue;
        const int n = ++armed.seen;
        // With nth 2 and times 1 only the second matching call is hit; with nth 2 and times 3,
        // calls 2 to 4.
        const bool inWindow = n >= fault.nth && (fault.times == kForever || n < fault.nth + fault.times);
        if (inWindow && fires == nullptr) fires = &fault;
    }
    return fires;
}

// `paths` is a function so that descriptors are resolved only when a fault is armed. The call is
// counted first, so a `before` hook that asks calls() finds the current call included.
template <class Paths, class Real>
auto FaultyFileSystem::intercept(Call call, Paths paths, Real real) -> decltype(real()) {
    ++calls_[call];
    const Fault* fault = faults_.empty() ? nullptr : firing(call, paths());
    if (fault == nullptr) return real();
    if (fault->before) fault->before();
    // Success without the work can only be told by calls that return a plain Result; the others
    // have a value to deliver and go on below.
    if (fault->pretendDone) {
        if constexpr (std::is_same_v<decltype(real()), core::Result>) return core::Result();
    }
    // With no error set, the fault only runs its hook, and the real call then meets whatever the
    // hook changed on disk.
    if (fault->error == 0) return real();
    if (fault->afterRealCall) {
        [[maybe_unused]] const auto done = real();  // the work is done; the fault is what is told
    }
    return core::Result(fault->error);
}

namespace {
// Shared by all FaultyFileSystem objects. Inside intercept the name means the parameter instead.
core::FileSystem& real = core::SystemFileSystem();
}

namespace {

// The two paths of a call that names a file and its new name.
std::vector<std::string> BothPaths(int fromDir, const std::string& from, int toDir, const std::string& to) {
    return {PathOf(fromDir, from), PathOf(toDir, to)};
}

}  // namespace

core::Outcome<core::UniqueFd> FaultyFileSystem::openDirectory(int dir, const std::string& path) {
    return intercept(
        Call::OpenDirectory, [&] { return std::vector{PathOf(dir, path)}; },
        [&] { return real.openDirectory(dir, path); });
}

core::Result FaultyFileSystem::changeDirectory(int dir) {
    return intercept(
        Call::ChangeDirectory, [&] { return std::vector{PathOf(dir)}; }, [&] { return real.changeDirectory(dir); });
}

core::Outcome<std::string> FaultyFileSystem::currentDirectory() {
    return intercept(
        Call::CurrentDirectory, [&] { return std::vector{PathOf(core::kCurrentDirectory)}; },
        [&] { return real.currentDirectory(); });
}

core::Outcome<std::vector<core::DirEntry>> FaultyFileSystem::listDirectory(int dir) {
    return intercept(
        Call::ListDirectory, [&] { return std::vector{PathOf(dir)}; }, [&] { return real.listDirectory(dir); });
}

// Both paths are offered, so a fault can match the old name or the new one.
core::Result FaultyFileSystem::renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    return intercept(
        Call::RenameNoReplace, [&] { return BothPaths(fromDir, from, toDir, to); },
        [&] { return real.renameNoReplace(fromDir, from, toDir, to); });
}

core::Result FaultyFileSystem::renamePlain(int fromDir, const std::string& from, int toDir, const std::string& to) {
    return intercept(
        Call::RenamePlain, [&] { return BothPaths(fromDir, from, toDir, to); },
        [&] { return real.renamePlain(fromDir, from, toDir, to); });
}

core::Result FaultyFileSystem::link(int fromDir, const std::string& from, int toDir, const std::string& to) {
    return intercept(
        Call::Link, [&] { return BothPaths(fromDir, from, toDir, to); },
        [&] { return real.link(fromDir, from, toDir, to); });
}

core::Result FaultyFileSystem::unlink(int dir, const std::string& name) {
    return intercept(
        Call::Unlink, [&] { return std::vector{PathOf(dir, name)}; }, [&] { return real.unlink(dir, name); });
}

core::Result FaultyFileSystem::makeDirectory(int dir, const std::string& name) {
    return intercept(
        Call::MakeDirectory, [&] { return std::vector{PathOf(dir, name)}; },
        [&] { return real.makeDirectory(dir, name); });
}

core::Result FaultyFileSystem::removeDirectory(int dir, const std::string& name) {
    return intercept(
        Call::RemoveDirectory, [&] { return std::vector{PathOf(dir, name)}; },
        [&] { return real.removeDirectory(dir, name); });
}

core::Result FaultyFileSystem::makeFile(int dir, const std::string& name) {
    return intercept(
        Call::MakeFile, [&] { return std::vector{PathOf(dir, name)}; }, [&] { return real.makeFile(dir, name); });
}

// Passed straight on: not counted, and no fault reaches it, not even one for Call::Any.
core::Outcome<std::string> FaultyFileSystem::mountType(int dir) { return real.mountType(dir); }

core::Outcome<core::FileId> FaultyFileSystem::identify(int dir, const std::string& name) {
    return intercept(
        Call::Identify, [&] { return std::vector{PathOf(dir, name)}; }, [&] { return real.identify(dir, name); });
}

// Counted and matched as Call::Identify, like identify, so an nth runs across both.
core::Outcome<core::FileId> FaultyFileSystem::identifyAfresh(int dir, const std::string& name) {
    return intercept(
        Call::Identify, [&] { return std::vector{PathOf(dir, name)}; }, [&] { return real.identifyAfresh(dir, name); });
}

// The set value replaces only the real answer, inside the call, so counting and faults still
// apply; volumeType works the same way.
core::Outcome<unsigned long long> FaultyFileSystem::freeSpace(int dir) {
    return intercept(
        Call::FreeSpace, [&] { return std::vector{PathOf(dir)}; },
        [&]() -> core::Outcome<unsigned long long> {
            if (freeBytes) return *freeBytes;
            return real.freeSpace(dir);
        });
}

core::Outcome<unsigned long> FaultyFileSystem::volumeType(int dir) {
    return intercept(
        Call::VolumeType, [&] { return std::vector{PathOf(dir)}; },
        [&]() -> core::Outcome<unsigned long> {
            if (volumeTypeIs) return *volumeTypeIs;
            return real.volumeType(dir);
        });
}

core::Result FaultyFileSystem::flush(int dir) {
    return intercept(
        Call::Flush, [&] { return std::vector{PathOf(dir)}; }, [&] { return real.flush(dir); });
}

core::Result FaultyFileSystem::flushFile(int dir, const std::string& name) {
    return intercept(
        Call::FlushFile, [&] { return std::vector{PathOf(dir, name)}; }, [&] { return real.flushFile(dir, name); });
}

core::Result FaultyFileSystem::flushVolume(int dir) {
    return intercept(
        Call::FlushVolume, [&] { return std::vector{PathOf(dir)}; }, [&] { return real.flushVolume(dir); });
}

core::Outcome<core::FileStatus> FaultyFileSystem::fileStatus(int dir, const std::string& name) {
    return intercept(
        Call::FileStatus, [&] { return std::vector{PathOf(dir, name)}; }, [&] { return real.fileStatus(dir, name); });
}

// Shares Call::FileStatus with fileStatus; the path to match comes from the open descriptor.
core::Outcome<core::FileStatus> FaultyFileSystem::openFileStatus(int file) {
    return intercept(
        Call::FileStatus, [&] { return std::vector{PathOf(file)}; }, [&] { return real.openFileStatus(file); });
}

core::Outcome<core::UniqueFd> FaultyFileSystem::openFile(int dir, const std::string& name) {
    return intercept(
        Call::OpenFile, [&] { return std::vector{PathOf(dir, name)}; }, [&] { return real.openFile(dir, name); });
}

// With afterRealCall the buffer may already be filled although an error is told.
core::Outcome<std::size_t> FaultyFileSystem::readAt(int file, char* into, std::size_t count,
                                                    unsigned long long offset) {
    return intercept(
        Call::ReadAt, [&] { return std::vector{PathOf(file)}; },
        [&] { return real.readAt(file, into, count, offset); });
}

}  // namespace test
