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

// A scratch directory, held open as a listing holds its directory.
class OpenScratch {
protected:
    OpenScratch() : open(core::SystemFileSystem().openDirectory(core::kCurrentDirectory, dir.path()).value()) {}
    // Renames one name of the open directory to another.
    core::Result rename(const std::string& from, const std::string& to) {
        return RenameFile(fs, open.get(), from, open.get(), to);
    }
    ScratchDir dir;
    core::UniqueFd open;
    FaultyFileSystem fs;
};

class RenameFileTest : public OpenScratch, public testing::TestWithParam<Support> {
protected:
    void SetUp() override {
        if (GetParam() != Support::NoReplaceFlag) fs.fail(Call::RenameNoReplace, "", EINVAL);
        if (GetParam() == Support::Neither) fs.fail(Call::Link, "", EPERM);
    }
};

TEST_P(RenameFileTest, RenamesToAFreeName) {
    dir.addFile("a.jpg");
    EXPECT_TRUE(rename("a.jpg", "b.jpg").ok());
    EXPECT_EQ(dir.entries(), Names{"b.jpg"});
    EXPECT_EQ(dir.content("b.jpg"), "a.jpg");
}

TEST_P(RenameFileTest, NeverReplacesAnExistingFile) {
    dir.addFile("a.jpg");
    dir.addFile("b.jpg");
    EXPECT_EQ(rename("a.jpg", "b.jpg").error(), EEXIST);
    EXPECT_EQ(dir.content("a.jpg"), "a.jpg");
    EXPECT_EQ(dir.content("b.jpg"), "b.jpg");
}

TEST_P(RenameFileTest, OntoItsOwnNameSucceedsAndChangesNothing) {
    dir.addFile("a.jpg");
    EXPECT_TRUE(rename("a.jpg", "a.jpg").ok());
    // The same file, one side spelled as an absolute path.
    EXPECT_TRUE(rename(dir / "a.jpg", "a.jpg").ok());
    EXPECT_TRUE(rename(dir.path() + "//a.jpg", "./a.jpg").ok());
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

TEST_P(RenameFileTest, MissingSourceFails) {
    EXPECT_EQ(rename("gone.jpg", "b.jpg").error(), ENOENT);
    EXPECT_EQ(rename("gone.jpg", "gone.jpg").error(), ENOENT);
}

TEST_P(RenameFileTest, CaseOnlyChangeOnACaseSensitiveFileSystem) {
    dir.addFile("IMG.JPG");
    EXPECT_TRUE(rename("IMG.JPG", "img.JPG").ok());
    EXPECT_EQ(dir.entries(), Names{"img.JPG"});

    // Both spellings are real files here: nothing is overwritten.
    dir.addFile("IMG.JPG");
    EXPECT_EQ(rename("IMG.JPG", "img.JPG").error(), EEXIST);
    EXPECT_EQ(dir.entries(), (Names{"IMG.JPG", "img.JPG"}));
}

TEST_P(RenameFileTest, MovesIntoAnExistingSubdirectoryOnly) {
    dir.addFile("a.jpg");
    dir.addDir("sub");
    EXPECT_TRUE(rename("a.jpg", "sub/a.jpg").ok());
    EXPECT_EQ(dir.entries("sub"), Names{"a.jpg"});
    EXPECT_EQ(rename("sub/a.jpg", "missing/a.jpg").error(), ENOENT);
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

class RenameFileFallback : public OpenScratch, public testing::Test {};

TEST_F(RenameFileFallback, AFailedUnlinkAfterTheLinkKeepsOnlyTheOldName) {
    dir.addFile("a.jpg");
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    fs.fail(Call::Unlink, "a.jpg", EBUSY);
    EXPECT_EQ(rename("a.jpg", "b.jpg").error(), EBUSY);
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

TEST_F(RenameFileFallback, ANameTheFileSystemCannotStoreFailsInEveryStep) {
    dir.addFile("a.jpg");
    // like FAT refusing "a:b.jpg"
    fs.fail(Call::RenameNoReplace, "", EINVAL);
    fs.fail(Call::Link, "", EPERM);
    fs.fail(Call::RenamePlain, "", EINVAL);
    EXPECT_EQ(rename("a.jpg", "a:b.jpg").error(), EINVAL);
    EXPECT_EQ(dir.entries(), Names{"a.jpg"});
}

}  // namespace
