#include "core/batch_rename.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "test_support.h"

namespace {

using core::DirectoryListing;
using test::FaultyFileSystem;
using test::RecordingDialog;
using test::ScratchDir;
using Names = std::vector<std::string>;

// A scratch directory with files, listed; the operations run against a
// file system that a test may make fail.
class BatchTest : public testing::Test {
protected:
    void list(const Names& files) {
        for (const std::string& name : files) dir.addFile(name);
        ASSERT_TRUE(test::ReadInto(fs, dir.path(), listing).ok());
    }
    core::Services services() { return {fs, dialog}; }

    ScratchDir dir;
    FaultyFileSystem fs;
    RecordingDialog dialog;
    DirectoryListing listing;
    core::RenameReport report;
};

using PrefixAllTest = BatchTest;

TEST_F(PrefixAllTest, PutsTheHeaderInFrontOfEveryNameAndReReadsTheList) {
    list({"IMG_0002.JPG", "IMG_0001.JPG"});
    report = core::PrefixAll(services(), listing, "May01_");
    EXPECT_EQ(dir.entries(), (Names{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
    EXPECT_EQ(listing.Names, (Names{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
    EXPECT_EQ(dir.content("May01_IMG_0001.JPG"), "IMG_0001.JPG");
    EXPECT_TRUE(dialog.texts.empty());

    report = core::PrefixAll(services(), listing, "May01_");
    EXPECT_EQ(listing.Names, (Names{"May01_May01_IMG_0001.JPG", "May01_May01_IMG_0002.JPG"}));
}

TEST_F(PrefixAllTest, AHeaderThatNamesAnExistingFileLeavesBothAlone) {
    list({"Xa.jpg", "a.jpg"});
    report = core::PrefixAll(services(), listing, "X");
    EXPECT_EQ(dialog.texts, Names{"a.jpg cannot be renamed"});
    EXPECT_EQ(dir.entries(), (Names{"XXa.jpg", "a.jpg"}));
    EXPECT_EQ(dir.content("XXa.jpg"), "Xa.jpg");
    EXPECT_EQ(dir.content("a.jpg"), "a.jpg");
}

TEST_F(PrefixAllTest, ATargetThatAppearsAfterTheListingIsNeverOverwritten) {
    list({"a.jpg", "b.jpg"});
    fs.inject({.call = FaultyFileSystem::Call::RenameNoReplace, .match = "/a.jpg", .before = [this] {
                   dir.addFile("H_a.jpg");
               }});
    report = core::PrefixAll(services(), listing, "H_");
    EXPECT_EQ(dialog.texts, Names{"a.jpg cannot be renamed"});
    EXPECT_EQ(dir.content("H_a.jpg"), "H_a.jpg");
    EXPECT_EQ(dir.content("a.jpg"), "a.jpg");
    EXPECT_EQ(dir.content("H_b.jpg"), "b.jpg");
}

TEST_F(PrefixAllTest, OneFileThatCannotBeRenamedStopsNeitherTheOthers) {
    list({"a.jpg", "b.jpg", "c.jpg"});
    if (!test::MakeImmutable(dir / "b.jpg"))
        GTEST_SKIP() << "chattr +i is not available here (needs root and ext4-like file system)";
    report = core::PrefixAll(services(), listing, "H_");
    test::MakeMutable(dir / "b.jpg");
    EXPECT_EQ(dialog.texts, Names{"b.jpg cannot be renamed"});
    EXPECT_EQ(dir.entries(), (Names{"H_a.jpg", "H_c.jpg", "b.jpg"}));
}

TEST_F(PrefixAllTest, AFileDeletedAfterTheListingIsReportedAndTheRestRenamed) {
    list({"a.jpg", "b.jpg", "c.jpg"});
    ASSERT_EQ(std::remove((dir / "b.jpg").c_str()), 0);
    report = core::PrefixAll(services(), listing, "H_");
    EXPECT_EQ(dialog.texts, Names{"b.jpg cannot be renamed"});
    EXPECT_EQ(listing.Names, (Names{"H_a.jpg", "H_c.jpg"}));
}

TEST_F(PrefixAllTest, ANameMadeTooLongIsReportedAndKept) {
    const std::string longest(255, 'n');
    list({longest, "short.jpg"});
    report = core::PrefixAll(services(), listing, "H_");
    EXPECT_EQ(dialog.texts, Names{longest + " cannot be renamed"});
    EXPECT_EQ(dir.entries(), (Names{"H_short.jpg", longest}));
}

TEST_F(PrefixAllTest, AHeaderWithASlashMovesFilesIntoAnExistingSubdirectoryOnly) {
    dir.addDir("sub");
    list({"a.jpg"});
    report = core::PrefixAll(services(), listing, "sub/");
    EXPECT_EQ(dir.entries("sub"), Names{"a.jpg"});
    EXPECT_EQ(listing.Count(), 0u);

    dir.addFile("b.jpg");
    ASSERT_TRUE(core::RefreshList(fs, listing).ok());
    report = core::PrefixAll(services(), listing, "missing/");
    EXPECT_EQ(dialog.texts, Names{"b.jpg cannot be renamed"});
    EXPECT_EQ(listing.Names, Names{"b.jpg"});
    EXPECT_EQ(report.stoppedBy.error(), ENOENT);
}

TEST_F(PrefixAllTest, RenamesInvalidUtf8NamesByTheirExactBytes) {
    list({"caf\xE9.jpg", "\xFF\xFE.jpg"});
    report = core::PrefixAll(services(), listing, "\xC3\xA9t\xC3\xA9_");
    EXPECT_EQ(dir.entries(), (Names{"\xC3\xA9t\xC3\xA9_caf\xE9.jpg", "\xC3\xA9t\xC3\xA9_\xFF\xFE.jpg"}));
}

TEST_F(PrefixAllTest, LeavesHiddenFilesAndSubdirectoriesAlone) {
    dir.addDir("sub");
    list({".hidden", "a.jpg"});
    report = core::PrefixAll(services(), listing, "H_");
    EXPECT_EQ(dir.entries(), (Names{".hidden", "H_a.jpg", "sub"}));
}

TEST_F(PrefixAllTest, AnEmptyDirectoryOnlyReReadsTheList) {
    list({});
    dir.addFile("new.jpg");  // appears before the re-read
    report = core::PrefixAll(services(), listing, "H_");
    EXPECT_EQ(fs.calls(FaultyFileSystem::Call::RenameNoReplace), 0);
    EXPECT_EQ(listing.Names, Names{"new.jpg"});
}

TEST(ReplaceFirst, ReplacesOnlyTheFirstExactOccurrence) {
    struct Case {
        const char *name, *word, *replacement, *expected;
    };
    const Case cases[] = {
        {"May01_IMG_0001.JPG", "May01", "Jun02", "Jun02_IMG_0001.JPG"},
        {"banana.jpg", "a", "b", "bbnana.jpg"},
        {"IMG_0001.JPG", "img", "x", "IMG_0001.JPG"},
        {"May01_IMG_0001.JPG", "May01_", "", "IMG_0001.JPG"},
        {"IMG_0001.JPG", "JPG", "jpeg", "IMG_0001.jpeg"},
        {"word", "word", "", ""},
        {"abc", "", "x", "abc"},
        {"abc", "abcd", "x", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::ReplaceFirst(c.name, c.word, c.replacement), c.expected) << c.name << " / " << c.word;
}

TEST(FindWordMissing, IsTrueWhenAnyNameLacksTheWord) {
    const Names dated = {"May01_a.jpg", "May01_b.jpg", "May01_c.jpg"};
    EXPECT_FALSE(core::FindWordMissing({"/p", dated}, "May01"));
    EXPECT_TRUE(core::FindWordMissing({"/p", dated}, "may01"));
    for (std::size_t lacking = 0; lacking < dated.size(); ++lacking) {
        Names names = dated;
        names[lacking] = "IMG.jpg";
        EXPECT_TRUE(core::FindWordMissing({"/p", names}, "May01")) << "lacking at " << lacking;
    }
    EXPECT_FALSE(core::FindWordMissing({"/p", {}}, "anything"));
}

using ReplaceFirstInAllTest = BatchTest;

TEST_F(ReplaceFirstInAllTest, RenamesTheNamesThatHoldTheWordAndPassesOverTheRest) {
    list({"May01_IMG_0001.JPG", "May01_IMG_0002.JPG", "other.jpg"});
    report = core::ReplaceFirstInAll(services(), listing, "May01", "Jun02");
    EXPECT_EQ(dir.entries(), (Names{"Jun02_IMG_0001.JPG", "Jun02_IMG_0002.JPG", "other.jpg"}));
    EXPECT_EQ(listing.Names, dir.entries());
    EXPECT_TRUE(dialog.texts.empty());
}

TEST_F(ReplaceFirstInAllTest, AnEmptyResultOrATakenNameIsReportedAndKept) {
    list({"a.jpg", "b.jpg", "word"});
    report = core::ReplaceFirstInAll(services(), listing, "word", "");
    report = core::ReplaceFirstInAll(services(), listing, "a", "b");
    EXPECT_EQ(dialog.texts, (Names{"word cannot be renamed", "a.jpg cannot be renamed"}));
    EXPECT_EQ(dir.entries(), (Names{"a.jpg", "b.jpg", "word"}));
    EXPECT_EQ(dir.content("b.jpg"), "b.jpg");
}

TEST_F(ReplaceFirstInAllTest, AWordReplacedByItselfKeepsEveryName) {
    list({"May01_a.jpg"});
    report = core::ReplaceFirstInAll(services(), listing, "May01", "May01");
    EXPECT_TRUE(dialog.texts.empty());
    EXPECT_EQ(dir.entries(), Names{"May01_a.jpg"});
}

}  // namespace
