// Renames on a real FAT file system, as on a camera card: case-insensitive,
// no hard links, no no-replace flag. The volume is an image mounted with
// fusefat; without /dev/fuse the tests are skipped.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/batch_rename.h"
#include "core/rename_file.h"
#include "test_support.h"

namespace {

using test::RecordingDialog;
using Names = std::vector<std::string>;

core::FileSystem& fs = core::SystemFileSystem();

// Success means exit status 0. A program that is not installed gives false just like one that ran
// and failed.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Mounts one FAT volume for the whole suite and gives each test a directory of its own on it. The
// suite's set-up leaves either mountPoint or skipReason set, and SetUp decides by mountPoint
// whether the test runs or is skipped with that reason.
class FatVolumeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skipReason = new std::string("/dev/fuse is missing: no FAT volume can be mounted here");
            return;
        }
        scratch = new test::ScratchDir;
        const std::string image = *scratch / "card.img";
        const std::string mount = *scratch / "card";
        scratch->addDir("card");
        // mkfs.fat -C creates the image itself, with its size in blocks of 1024 bytes: 4096 of
        // them make 4 MiB. If that fails, the mount is not tried.
        if (!Shell("mkfs.fat -C '" + image + "' 4096") || !Shell("fusefat -o rw+ '" + image + "' '" + mount + "'")) {
            skipReason = new std::string("mkfs.fat or fusefat failed (are dosfstools and fusefat installed?)");
            return;
        }
        // Set last, so a mountPoint that is not null means a mounted volume, which SetUp and the
        // tear-down rely on.
        mountPoint = new std::string(mount);
    }
    static void TearDownTestSuite() {
        if (mountPoint != nullptr) {
            ASSERT_EQ(::chdir("/"), 0);  // listing made the volume the current directory
            // The second form detaches the volume lazily, for when the plain unmount is refused
            // because something still uses it.
            Shell("fusermount -u '" + *mountPoint + "' || fusermount -uz '" + *mountPoint + "'");
        }
        // scratch holds the mount point and the image, so it goes after the unmount. The pointers
        // return to null so that a repeated run of the suite does not meet old ones.
        delete mountPoint;
        delete scratch;
        delete skipReason;
        mountPoint = nullptr;
        scratch = nullptr;
        skipReason = nullptr;
    }

    void SetUp() override {
        if (mountPoint == nullptr) GTEST_SKIP() << *skipReason;
        // The counter runs on through the suite, giving t1, t2 and so on, so files left by one
        // test do not meet those of the next.
        dir = *mountPoint + "/t" + std::to_string(++counter);
        ASSERT_TRUE(Shell("mkdir '" + dir + "'"));
    }

    std::string at(const std::string& name) const { return dir + "/" + name; }
    // Renames one file of the test's directory, by path as a user would.
    core::Result rename(const std::string& from, const std::string& to) const {
        return core::RenameFile(fs, core::kCurrentDirectory, at(from), core::kCurrentDirectory, at(to));
    }
    void addFile(const std::string& name) const { ASSERT_TRUE(Shell("printf %s '" + name + "' > '" + at(name) + "'")); }
    // Reads the names straight from the volume, without a DirectoryListing, so a test sees the
    // spelling that is really stored. A failure is recorded and gives no names.
    Names entries() const {
        const core::Outcome<core::UniqueFd> open = fs.openDirectory(core::kCurrentDirectory, dir);
        const core::Outcome<std::vector<core::DirEntry>> found =
            open.ok() ? fs.listDirectory(open.value().get()) : open.result();
        EXPECT_TRUE(found.ok());
        Names names;
        if (found.ok())
            for (const auto& entry : found.value()) names.push_back(entry.name);
        // Plain byte order, capitals first, and not the order of core::NameLess; expected lists
        // have to be written accordingly.
        std::sort(names.begin(), names.end());
        return names;
    }

    static inline test::ScratchDir* scratch = nullptr;
    static inline std::string* mountPoint = nullptr;
    static inline std::string* skipReason = nullptr;
    static inline int counter = 0;
    std::string dir;
};

TEST_F(FatVolumeTest, ACaseOnlyRenameShowsTheNewSpelling) {
    addFile("IMG.JPG");
    // On FAT the new spelling already finds a file, the source itself, and that must not be taken
    // for a name in use.
    EXPECT_TRUE(rename("IMG.JPG", "img.JPG").ok());
    EXPECT_EQ(entries(), Names{"img.JPG"});
}

TEST_F(FatVolumeTest, AnotherFilesNameIsNeverTakenInAnySpelling) {
    addFile("a.jpg");
    addFile("b.jpg");
    EXPECT_EQ(rename("a.jpg", "b.jpg").error(), EEXIST);
    // B.JPG is b.jpg in another spelling, so it is refused as well, while a rename of a file to
    // its own exact name succeeds.
    EXPECT_EQ(rename("a.jpg", "B.JPG").error(), EEXIST);
    EXPECT_TRUE(rename("a.jpg", "a.jpg").ok());
    EXPECT_EQ(entries(), (Names{"a.jpg", "b.jpg"}));
}

TEST_F(FatVolumeTest, AHeaderRunRenamesEveryFileWithoutHardLinks) {
    addFile("IMG_0001.JPG");
    addFile("IMG_0002.JPG");
    core::DirectoryListing listing;
    ASSERT_TRUE(test::ReadInto(fs, dir, listing).ok());
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({fs, dialog}, listing, "May01_");
    EXPECT_EQ(report.renamed, 2u);
    EXPECT_TRUE(dialog.texts.empty());
    EXPECT_EQ(listing.Names, (Names{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
}

// A write-protected card: a FAT volume of 50 files, mounted read-only.
TEST(ReadOnlyFatVolume, AHeaderRunGivesOneDialogAndRenamesNothing) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "/dev/fuse is missing: no FAT volume can be mounted here";
    test::ScratchDir scratch;
    const std::string image = scratch / "card.img", mount = scratch / "card";
    scratch.addDir("card");
    if (!Shell("mkfs.fat -C '" + image + "' 4096") || !Shell("fusefat -o rw+ '" + image + "' '" + mount + "'"))
        GTEST_SKIP() << "mkfs.fat or fusefat failed (are dosfstools and fusefat installed?)";
    // seq 10 59 gives 50 files, IMG_0010.JPG to IMG_0059.JPG. The result is asserted after the
    // unmount, so that a failure here does not leave the volume mounted.
    const bool filled = Shell("cd '" + mount + "' && for i in $(seq 10 59); do echo $i > IMG_00$i.JPG; done");
    ASSERT_TRUE(Shell("fusermount -u '" + mount + "'"));
    ASSERT_TRUE(filled);
    ASSERT_TRUE(Shell("fusefat -o ro '" + image + "' '" + mount + "'"));

    core::DirectoryListing listing;
    // Kept for later too: an assertion at this point would return before the volume is unmounted.
    const bool listed = test::ReadInto(fs, mount, listing).ok();
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({fs, dialog}, listing, "May01_");
    // Copied because the listing is cleared before the unmount, and the names are checked after
    // it.
    const Names after = listing.Names;
    listing = {};  // lets the volume go
    EXPECT_EQ(::chdir("/"), 0);
    Shell("fusermount -u '" + mount + "' || fusermount -uz '" + mount + "'");

    ASSERT_TRUE(listed);
    EXPECT_EQ(report.renamed, 0u);
    // EROFS would meet every file alike, so the run ends at the first: one dialog for 50 files,
    // with all the old names still listed.
    EXPECT_EQ(report.stoppedBy.error(), EROFS);
    EXPECT_EQ(dialog.texts, Names{"IMG_0010.JPG cannot be renamed"});
    ASSERT_EQ(after.size(), 50u);
    EXPECT_EQ(after.front(), "IMG_0010.JPG");
}

}  // namespace
