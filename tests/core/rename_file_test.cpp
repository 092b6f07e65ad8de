#include "core/rename_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "test_support.h"

namespace {

using core::RenameFile;
using test::FaultyFileSystem;
using test::ScratchDir;
using Call = FaultyFileSystem::Call;
using Names = std::vector<std::string>;

// The three ways a file system may offer a rename that never replaces: the
// kernel's no-replace flag, a hard link, or neither (FAT).
enum class Support { NoReplaceFlag, HardLinksOnly, Neither };

class RenameFileTest : public testing::TestWithParam<Support> {
protected:
    void SetUp() override {
        if (GetParam() != Support::NoReplaceFlag) fs.fail(Call::RenameNoReplace, "", EINVAL);
        if (GetParam() == Support::Neither) fs.fail(Call::Link, "", EPERM);
    }
    ScratchDir dir;
    FaultyFileSystem fs;
};

TEST_P(RenameFileTest, RenamesToAFreeName) {
    dir.addFile("a.jpg");
    EXPECT_TRUE(RenameFile(fs, dir / "a.jpg", dir / "b.jpg").ok());
    EXPECT_EQ(dir.entries(), Names{"b.jpg"});
    EXPECT_EQ(dir.content("b.jpg"), "a.jpg");
}

TEST_P(RenameFileTest, NeverReplacesAnExistingFile) {
    dir.addFile("a.jpg");
    dir.addFile("b.jpg");
    EXPECT_EQ(RenameFile(fs, dir / "a.jpg", dir / "b.jpg").error(), EEXIST);
    EXPECT_EQ(dir.content("a.jpg"), "a.jpg");
    EXPECT_EQ(dir.content("b.jpg"), "b.jpg");
}

TEST_P(RenameFileTest, OntoItsOwnNameSucceedsAndChangesNothing) {
    dir.addFile("a.jpg");
    EXPECT_TRUE(RenameFile(fs, dir / "a.jpg", dir / "a.jpg").ok());
    // A bare name is resolved in the current directory.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    EXPECT_TRUE(RenameFile(fs, dir / "a.jpg", "a.jpg").ok());
    EXPECT_TRUE(RenameFile(fs, dir.path() + "//a.jpg", "./a.jpg").ok());
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

TEST_P(RenameFileTest, MissingSourceFails) {
    EXPECT_EQ(RenameFile(fs, dir / "gone.jpg", dir / "b.jpg").error(), ENOENT);
    EXPECT_EQ(RenameFile(fs, dir / "gone.jpg", dir / "gone.jpg").error(), ENOENT);
}

TEST_P(RenameFileTest, CaseOnlyChangeOnACaseSensitiveFileSystem) {
    dir.addFile("IMG.JPG");
    EXPECT_TRUE(RenameFile(fs, dir / "IMG.JPG", dir / "img.JPG").ok());
    EXPECT_EQ(dir.entries(), Names{"img.JPG"});

    // Both spellings are real files here: nothing is overwritten.
    dir.addFile("IMG.JPG");
    EXPECT_EQ(RenameFile(fs, dir / "IMG.JPG", dir / "img.JPG").error(), EEXIST);
    EXPECT_EQ(dir.entries(), (Names{"IMG.JPG", "img.JPG"}));
}

TEST_P(RenameFileTest, MovesIntoAnExistingSubdirectoryOnly) {
    dir.addFile("a.jpg");
    dir.addDir("sub");
    EXPECT_TRUE(RenameFile(fs, dir / "a.jpg", dir / "sub/a.jpg").ok());
    EXPECT_EQ(dir.entries("sub"), Names{"a.jpg"});
    EXPECT_EQ(RenameFile(fs, dir / "sub/a.jpg", dir / "missing/a.jpg").error(), ENOENT);
    EXPECT_EQ(dir.entries("sub"), Names{"a.jpg"});
}

INSTANTIATE_TEST_SUITE_P(AllFileSystems, RenameFileTest,
                         testing::Values(Support::NoReplaceFlag, Support::HardLinksOnly, Support::Neither),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Support::NoReplaceFlag:
                                     return "NoReplaceFlag";
                                 case Support::HardLinksOnly:
                                     return "HardLinksOnly";
                                 default:
                                     return "Neither";
                             }
                         });

TEST(RenameFileFallback, AFailedUnlinkAfterTheLinkKeepsOnlyTheOldName) {
    ScratchDir dir;
    dir.addFile("a.jpg");
    FaultyFileSystem fs;
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    fs.fail(Call::Unlink, "a.jpg", EBUSY);
    EXPECT_EQ(RenameFile(fs, dir / "a.jpg", dir / "b.jpg").error(), EBUSY);
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

TEST(RenameFileFallback, ANameTheFileSystemCannotStoreFailsInEveryStep) {
    ScratchDir dir;
    dir.addFile("a.jpg");
    FaultyFileSystem fs;  // like FAT refusing "a:b.jpg"
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    fs.fail(Call::Link, "", EPERM);
    fs.fail(Call::RenamePlain, "", EINVAL);
    EXPECT_EQ(RenameFile(fs, dir / "a.jpg", dir / "a:b.jpg").error(), EINVAL);
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

}  // namespace
