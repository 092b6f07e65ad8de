/*
 * Checks how a folder becomes a sorted list of names, how that list is refreshed, and how names
 * are ordered, searched and renamed. The tests that touch the disk build real entries in a scratch
 * directory, read them through test::ReadInto and compare the listing with what they made; a
 * FaultyFileSystem stands in where a system call has to fail. A successful read also moves the
 * process's current directory, which is state the tests share, so a test that depends on it must
 * set it by a read or a chdir of its own. The ordering and program-file tests need no disk and
 * call the functions on names held in memory.
 */
#include "core/directory_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/batch_rename.h"
#include "core/path.h"
#include "tests/core/test_support.h"

namespace {

using core::DirectoryListing;
using core::ReadListing;
using test::FaultyFileSystem;
using test::RecordingDialog;
using test::ScratchDir;
using Names = std::vector<std::string>;

core::FileSystem& fs = core::SystemFileSystem();

// A failed lookup is recorded as a test failure and gives an empty string, so that value() is not
// asked of a failed outcome and the caller's comparison can still run.
std::string CurrentDirectory() {
    core::Outcome<std::string> path = fs.currentDirectory();
    EXPECT_TRUE(path.ok());
    return path.ok() ? path.value() : "";
}

TEST(ReadListing, ListsOnlyVisibleFilesAndMakesTheDirectoryCurrent) {
    ScratchDir dir;
    for (const char* name : {"b.jpg", ".hidden.jpg", "A.jpg", "a.jpg", "readonly.txt"}) dir.addFile(name);
    ::chmod((dir / "readonly.txt").c_str(), 0444);
    // Neither directory may be listed, and the link to "sub" must be left out with it: a link
    // counts as what it points to.
    dir.addDir("sub");
    dir.addDir(".git");
    ASSERT_EQ(::symlink("sub", (dir / "link-to-dir").c_str()), 0);
    ASSERT_EQ(::symlink("b.jpg", (dir / "link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);

    DirectoryListing listing;
    ASSERT_TRUE(test::ReadInto(fs, dir.path(), listing).ok());
    EXPECT_EQ(listing.Directory, dir.path());
    // The dangling link stays in the list although its target does not exist, while the pipe is
    // left out. "A.jpg" precedes "a.jpg" because they are equal without case and 'A' (0x41) is the
    // smaller byte.
    EXPECT_EQ(listing.Names, (Names{"A.jpg", "a.jpg", "b.jpg", "dangling", "link-to-file", "readonly.txt"}));
    EXPECT_EQ(listing.Count(), 6u);
    EXPECT_EQ(CurrentDirectory(), dir.path());
}

TEST(ReadListing, KeepsTheExactBytesOfUnusualNames) {
    ScratchDir dir;
    const Names unusual = {
        "caf\xE9.jpg",            // Latin-1, not valid UTF-8
        "line\nbreak.jpg",        // a newline
        "-rf.jpg",                // a leading dash
        std::string(255, 'x'),    // the longest name Linux stores
        "\xC3\xA9t\xC3\xA9.jpg",  // valid UTF-8
    };
    for (const std::string& name : unusual) dir.addFile(name);

    DirectoryListing listing;
    ASSERT_TRUE(test::ReadInto(fs, dir.path(), listing).ok());
    // The expected order comes from NameLess itself, so this test proves only that the bytes
    // survive; the order is proved by the NameLess tests below.
    Names sorted = unusual;
    std::sort(sorted.begin(), sorted.end(), core::NameLess);
    EXPECT_EQ(listing.Names, sorted);
}

TEST(ReadListing, AnEmptyDirectoryHasNoFilesAndNoProgramFiles) {
    ScratchDir dir;
    DirectoryListing listing;
    ASSERT_TRUE(test::ReadInto(fs, dir.path(), listing).ok());
    EXPECT_EQ(listing.Count(), 0u);
    EXPECT_FALSE(core::HasProgramFiles(listing));
}

// A directory that cannot be opened, read or entered, or whose path cannot
// be told, is not listed at all: neither the listing nor the current
// directory moves to it.
TEST(ReadListing, IsAllOrNothing) {
    using Call = FaultyFileSystem::Call;
    // One system call to fail, the error it gives, and the situation that would cause it, which is
    // printed when a check fails.
    struct Case {
        Call call;
        int error;
        const char* what;
    };
    const Case cases[] = {
        {Call::OpenDirectory, ENOENT, "a directory that has gone"},
        {Call::OpenDirectory, EACCES, "mode 0300: no read permission"},
        {Call::ListDirectory, EIO, "a card pulled out while it is read"},
        {Call::ChangeDirectory, EACCES, "mode 0600: no search permission"},
        {Call::CurrentDirectory, ENOENT, "the path cannot be told"},
    };
    ScratchDir start, target;
    start.addFile("start.jpg");
    target.addFile("a.jpg");
    for (const Case& c : cases) {
        DirectoryListing listing;
        // Every case starts from a good listing of the start directory, which also makes that
        // directory current again, so that no case depends on what the one before left behind.
        ASSERT_TRUE(test::ReadInto(fs, start.path(), listing).ok());
        FaultyFileSystem faulty;
        // Only the one call fails, and only for the target, so the error that comes back must be
        // the one injected here.
        faulty.fail(c.call, target.path(), c.error);
        EXPECT_EQ(test::ReadInto(faulty, target.path(), listing).error(), c.error) << c.what;
        EXPECT_EQ(listing.Directory, start.path()) << c.what;
        EXPECT_EQ(listing.Names, Names{"start.jpg"}) << c.what;
        // Where telling the path is what fails, only the listing is checked, not the process's
        // directory.
        if (c.call != Call::CurrentDirectory) {
            EXPECT_EQ(CurrentDirectory(), start.path()) << c.what;
        }
    }
}

// Re-reads and listings of sub-directories close what they open.
TEST(ReadListing, ThousandsOfReReadsUnderALowDescriptorLimitAllSucceed) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // The soft limit may not exceed the hard one, hence the minimum. With 1024 descriptors, a leak
    // of a single one per round would run out well before the 5000 rounds end.
    low.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    ScratchDir dir;
    dir.addFile("a.jpg");
    dir.addDir("sub");
    DirectoryListing listing;
    // Failures are counted instead of asserted inside the loop, so that nothing returns before the
    // saved limit is restored for the tests that follow.
    int failures = 0;
    for (int i = 0; i < 5000; ++i) {
        failures += !test::ReadInto(fs, dir.path(), listing).ok();
        failures += !core::RefreshList(fs, listing).ok();
        failures += !core::ListSubdirectories(fs, dir.path()).ok();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(listing.Names, Names{"a.jpg"});
}

// A directory deeper than PATH_MAX: made, and later removed, one step at a
// time relative to its parent, as no path reaches it in one call.
class DeepDirectory {
public:
    // With `slashAt`, one "/" of the path stands at exactly that byte.
    explicit DeepDirectory(const ScratchDir& scratch, std::size_t slashAt = 0)
        : top_(scratch / kStep), path_(scratch.path()) {
        int parent = ::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY);
        // Makes one directory below the current one and steps into it. The old parent is closed as
        // soon as the child is open, so one descriptor is held however deep the path grows; path_
        // grows in step with it.
        const auto add = [&](const std::string& step) {
            EXPECT_EQ(::mkdirat(parent, step.c_str(), 0755), 0);
            const int child = ::openat(parent, step.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(parent);
            parent = child;
            path_ += "/" + step;
        };
        for (int depth = 0; depth < 25; ++depth) {
            // Shortens one step so that the next "/" lands on the wanted byte. With a path of 2000
            // bytes and slashAt 2048, the step gets 2048 - 2000 - 1 = 47 letters, the path is then
            // 2048 bytes long, and the "/" of the ordinary step after it stands at byte 2048,
            // counted from zero. The default of 0 never enters here, as the path is never empty.
            if (slashAt > path_.size() && slashAt <= path_.size() + 1 + kStep.size()) {
                if (slashAt == path_.size() + 1) add("e");  // no empty step: one more, then the exact one
                add(std::string(slashAt - path_.size() - 1, 'd'));
            }
            add(kStep);
        }
        // Created relative to the deepest directory, and in reverse order, so that a sorted
        // listing is not just the order of creation.
        for (const char* name : {"b.jpg", "a.jpg"}) ::close(::openat(parent, name, O_CREAT | O_WRONLY, 0644));
        ::close(parent);
    }
    // Removes the tree from its first step, whose path is still short. That step must therefore be
    // a full kStep, which holds as long as slashAt lies beyond it.
    ~DeepDirectory() { std::system(("rm -rf '" + top_ + "'").c_str()); }
    const std::string& path() const { return path_; }

private:
    inline static const std::string kStep = std::string(200, 'd');
    std::string top_;
    std::string path_;
};

TEST(ReadListing, ListsAndRenamesInADirectoryDeeperThanPathMax) {
    ScratchDir scratch;
    DeepDirectory deep(scratch);
    // 25 steps of 201 bytes, slash included, make at least 5025 bytes against a PATH_MAX of 4096.
    // A shorter path would open in one call and prove nothing.
    ASSERT_GT(deep.path().size(), std::size_t{PATH_MAX});
    DirectoryListing listing;
    ASSERT_TRUE(test::ReadInto(fs, deep.path(), listing).ok());
    EXPECT_EQ(listing.Directory, deep.path());
    EXPECT_EQ(listing.Names, (Names{"a.jpg", "b.jpg"}));
    RecordingDialog dialog;
    EXPECT_EQ(core::PrefixAll({fs, dialog}, listing, "c").renamed, 2u);
    EXPECT_EQ(listing.Names, (Names{"ca.jpg", "cb.jpg"}));
}

// The path is opened a stretch at a time, each ending at a "/": one that
// falls on the kernel's limit itself, or on a stretch's end, opens too.
TEST(ReadListing, OpensADeepPathWhoseSlashFallsOnALimit) {
    // PATH_MAX counts the terminating null, so 4095 bytes is the longest path a single call takes;
    // the last two values put the slash just behind such a path and one byte further.
    for (const std::size_t slashAt : {std::size_t{2048}, std::size_t{PATH_MAX - 1}, std::size_t{PATH_MAX}}) {
        SCOPED_TRACE("a slash at byte " + std::to_string(slashAt));
        ScratchDir scratch;
        DeepDirectory deep(scratch, slashAt);
        // Checks the helper before the code under test: with the slash elsewhere, the test would
        // pass without reaching the limit.
        ASSERT_EQ(deep.path()[slashAt], '/');
        DirectoryListing listing;
        ASSERT_TRUE(test::ReadInto(fs, deep.path(), listing).ok());
        EXPECT_EQ(listing.Directory, deep.path());
        EXPECT_EQ(listing.Names, (Names{"a.jpg", "b.jpg"}));
    }
}

TEST(RefreshList, ADirectoryRemovedWhileListedFailsInsteadOfLookingEmpty) {
    ScratchDir scratch;
    scratch.addDir("card");
    DirectoryListing listing;
    ASSERT_TRUE(test::ReadInto(fs, scratch / "card", listing).ok());
    // The read made "card" the current directory; leaving it first keeps the process out of a
    // directory that no longer exists.
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_EQ(::rmdir((scratch / "card").c_str()), 0);
    // For an open directory that has been removed, glibc's readdir reports a plain end without an
    // error, which would look like an empty folder. The refresh has to tell the two apart.
    EXPECT_EQ(core::RefreshList(fs, listing).error(), ENOENT);
}

TEST(NameLess, IgnoresCaseThenDecidesByTheExactBytes) {
    EXPECT_TRUE(core::NameLess("a.jpg", "B.jpg"));
    EXPECT_TRUE(core::NameLess("A.jpg", "b.jpg"));
    EXPECT_TRUE(core::NameLess("A.jpg", "a.jpg"));
    EXPECT_FALSE(core::NameLess("a.jpg", "A.jpg"));
    EXPECT_TRUE(core::NameLess("img", "IMG_1"));
    // A name is not less than itself, as std::sort requires of its comparison.
    EXPECT_FALSE(core::NameLess("a", "a"));
}

// Long names are compared eight bytes at a time: a difference of case or of
// letters at any position, before, inside and after such a stretch, and
// names that are each other's beginning, all order as letters folded first,
// then the exact bytes.
TEST(NameLess, OrdersLongNamesByEveryPositionAlike) {
    const std::string base = "img_000123_holiday.jpg";  // 22 bytes: two stretches of eight and six more
    // The two beginnings end exactly where a stretch of eight ends, and the last name goes one
    // byte beyond the base.
    Names names = {base, base.substr(0, 8), base.substr(0, 16), base + "x"};
    for (std::size_t at = 0; at < base.size(); ++at)
        for (const char replacement : {'A', 'I', 'q', '\xe9', '_'}) {
            std::string name = base;
            name[at] = replacement;
            names.push_back(name);
            // The same beginning up to and including the changed byte, then only 'A's: this name
            // and the one above agree through that position and are decided after it.
            names.push_back(std::string(name.size(), 'A').replace(0, at + 1, name.substr(0, at + 1)));
        }
    const auto folded = [](const std::string& name) {
        std::string result = name;
        for (char& c : result) c = core::FoldAscii(c);
        return result;
    };
    // Compares in both directions and each name with itself. Some names occur twice, as putting
    // '_' at position 3 or 10 gives the base again; equal names must answer false.
    for (const std::string& a : names)
        for (const std::string& b : names) {
            // The pair compares the folded names and looks at the exact bytes only when those are
            // equal. std::string compares bytes as unsigned, so '\xe9' sorts after the ASCII
            // letters.
            const bool expected = std::pair(folded(a), a) < std::pair(folded(b), b);
            EXPECT_EQ(core::NameLess(a, b), expected) << a << " < " << b;
        }
}

// A match needs the dot but not the end of the name: "holiday.company.jpg" counts for the ".com"
// inside it, while "exe.jpg" has no dot before its "exe".
TEST(HasProgramFiles, LooksForTheThreeTextsAnywhereCaseSensitively) {
    const std::pair<const char*, bool> cases[] = {
        {"setup.exe", true},  {"library.dll", true},  {"holiday.company.jpg", true}, {"readme.exe.txt", true},
        {"SETUP.EXE", false}, {"Library.DLL", false}, {"IMG_0001.JPG", false},       {"exe.jpg", false},
    };
    for (const auto& [name, expected] : cases) {
        // The name under test stands in the middle, so a search that looked only at the first or
        // last entry would fail.
        DirectoryListing listing{"/pics", {"a.jpg", name, "z.jpg"}};
        EXPECT_EQ(core::HasProgramFiles(listing), expected) << name;
    }
}

TEST(RenameListed, RenamesWithinTheDirectoryAndReportsAFailureByName) {
    ScratchDir dir;
    dir.addFile("IMG_0001.JPG");
    dir.addFile("IMG_0002.JPG");
    DirectoryListing listing;
    ASSERT_TRUE(test::ReadInto(fs, dir.path(), listing).ok());
    RecordingDialog dialog;
    // Works relative to the listing's own descriptor, which is why bare names are enough below;
    // the listing must stay open while the renamer is used.
    core::Renamer renamer(fs, listing.DirFd());

    EXPECT_TRUE(core::RenameListed({fs, dialog}, renamer, "IMG_0001.JPG", "x.JPG").result.ok());
    EXPECT_EQ(core::RenameListed({fs, dialog}, renamer, "IMG_0002.JPG", "x.JPG").result.error(), EEXIST);
    EXPECT_EQ(dialog.texts, Names{"IMG_0002.JPG cannot be renamed"});
    // The refused second rename must leave the first file's content under the shared name.
    EXPECT_EQ(dir.content("x.JPG"), "IMG_0001.JPG");
}

TEST(RefreshList, ShowsNewNamesInOrderAndEmptiesOnFailure) {
    ScratchDir dir;
    dir.addFile("b.jpg");
    DirectoryListing listing;
    ASSERT_TRUE(test::ReadInto(fs, dir.path(), listing).ok());
    dir.addFile("A.jpg");
    ASSERT_EQ(::rename((dir / "b.jpg").c_str(), (dir / "c.jpg").c_str()), 0);

    EXPECT_TRUE(core::RefreshList(fs, listing).ok());
    EXPECT_EQ(listing.Names, (Names{"A.jpg", "c.jpg"}));

    FaultyFileSystem faulty;
    faulty.fail(FaultyFileSystem::Call::ListDirectory, "", EIO);
    // Unlike a failed ReadListing, which keeps the old listing, a failed refresh empties the
    // names, so that no outdated ones stay on show.
    EXPECT_EQ(core::RefreshList(faulty, listing).error(), EIO);
    EXPECT_EQ(listing.Count(), 0u);
}

TEST(ListSubdirectories, ListsVisibleDirectoriesAndLinksToThem) {
    ScratchDir dir;
    dir.addDir("Zoo");
    dir.addDir("apple");
    dir.addDir(".cache");
    dir.addFile("file.jpg");
    ASSERT_EQ(::symlink("apple", (dir / "Link").c_str()), 0);
    const core::Outcome<Names> names = core::ListSubdirectories(fs, dir.path());
    ASSERT_TRUE(names.ok());
    // The link to a directory appears here although the file listing leaves it out, and the order
    // ignores case as it does for files.
    EXPECT_EQ(names.value(), (Names{"apple", "Link", "Zoo"}));
}

}  // namespace
