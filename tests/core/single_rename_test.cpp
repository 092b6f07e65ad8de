/*
 * Takes a single rename through the order a caller drives it: BeginRename records the selected
 * path and its extension, NormalizeNewName turns the typed text into the pending name, and
 * ConfirmRename carries it out and updates the listing. These steps meet in one SharedState, so
 * OldExt has to be set before a name is normalized. The confirming tests work on real files in a
 * scratch directory and put in a faulty file system where a certain errno is needed.
 */
#include "core/single_rename.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "tests/core/test_support.h"

namespace {

using core::NameOutcome;
using test::RecordingDialog;
using test::ScratchDir;
using Names = std::vector<std::string>;

// The recorded dialogs are compared with these texts whole, so a change of wording in the core has
// to be made here too.
const std::string kDot = "New file name with a dot at the end will be adjusted automatically.";
const std::string kSpace = "New file name with space at the end will be adjusted automatically.";
const std::string kNewExtension =
    "Please note that you have entered a new extension, the file may not be read properly";

// The split is at the first dot after the last slash: "my.beach.jpg" gives "beach.jpg", while the
// dot in "DCIM.2020" belongs to a directory and does not count. "a." and "noext" both give an
// empty extension.
TEST(SplitExtension, TakesWhatFollowsTheFirstDotOfTheFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/media/card/IMG_1.JPG", "JPG"},
        {"my.beach.jpg", "beach.jpg"},
        {"noext", ""},
        {"/media/card/DCIM.2020/IMG", ""},
        {"/home/ann/.photos/a.bmp", "bmp"},
        {"a.", ""},
        {"", ""},
    };
    for (const auto& [path, ext] : cases) EXPECT_EQ(core::SplitExtension(path), ext) << path;
}

TEST(BeginRename, StartsFromTheFullPath) {
    core::SharedState state;
    core::BeginRename(state, "/pics/IMG_1.JPG");
    EXPECT_EQ(state.SelectedFile, "/pics/IMG_1.JPG");
    EXPECT_EQ(state.OldExt, "JPG");
    // The pending name starts as the whole path, so a user who confirms it unedited sends an
    // absolute path through NormalizeNewName.
    EXPECT_EQ(state.NewName, "/pics/IMG_1.JPG");
}

TEST(NormalizeNewName, AdjustsAndJudgesTheTypedName) {
    struct Case {
        std::string oldExt, typed;
        NameOutcome outcome;
        std::string newName;
        Names dialogs;
    };
    // Trailing dots and spaces go one at a time from the end, with one dialog each: "beach. ."
    // loses a dot, a space and a dot, then gets ".JPG". Only then are the extensions compared, so
    // "beach.JPG " still counts as kept. The comparison heeds letter case, which makes "jpg" a new
    // extension for a "JPG" file.
    const Case cases[] = {
        {"JPG", "", NameOutcome::NameEmpty, "", {}},
        {"JPG", "beach", NameOutcome::ExtensionAppended, "beach.JPG", {}},
        {"JPG", "beach.", NameOutcome::ExtensionAppended, "beach.JPG", {kDot}},
        {"JPG", "beach. .", NameOutcome::ExtensionAppended, "beach.JPG", {kDot, kSpace, kDot}},
        {"JPG", "...", NameOutcome::ExtensionAppended, ".JPG", {kDot, kDot, kDot}},
        {"JPG", "beach.jpg", NameOutcome::ExtensionChanged, "beach.jpg", {kNewExtension}},
        {"JPG", "my.beach", NameOutcome::ExtensionChanged, "my.beach", {kNewExtension}},
        {"JPG", "beach.JPG ", NameOutcome::ExtensionKept, "beach.JPG", {kSpace}},
        {"JPG", "/pics/IMG_1.JPG", NameOutcome::ExtensionKept, "/pics/IMG_1.JPG", {}},
        {"JPG", "/pics.old/beach", NameOutcome::ExtensionAppended, "/pics.old/beach.JPG", {}},
        // A file without extension: nothing to add, and any typed one is new.
        {"", "beach", NameOutcome::ExtensionAppended, "beach", {}},
        {"", "beach.png", NameOutcome::ExtensionChanged, "beach.png", {kNewExtension}},
    };
    for (const Case& c : cases) {
        core::SharedState state;
        state.OldExt = c.oldExt;
        RecordingDialog dialog;
        EXPECT_EQ(core::NormalizeNewName(state, dialog, c.typed), c.outcome) << '"' << c.typed << '"';
        EXPECT_EQ(state.NewName, c.newName) << '"' << c.typed << '"';
        EXPECT_EQ(dialog.texts, c.dialogs) << '"' << c.typed << '"';
    }
}

// Each test starts with two listed files and IMG_1.JPG selected. As a file's content is its
// original name, reading it tells which file ended up under a name.
class ConfirmRenameTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"}) dir.addFile(name);
        ASSERT_TRUE(test::ReadInto(core::SystemFileSystem(), dir.path(), listing).ok());
        core::BeginRename(state, dir / "IMG_1.JPG");
    }
    // Both fields must be empty after a refused rename as well as a successful one, so a test that
    // confirms again has to call BeginRename first.
    void confirm(const std::string& typed) {
        core::NormalizeNewName(state, dialog, typed);
        report = core::ConfirmRename({core::SystemFileSystem(), dialog}, state, listing);
        EXPECT_TRUE(state.SelectedFile.empty());
        EXPECT_TRUE(state.NewName.empty());
    }
    // Declared first and so destroyed last: the listing is gone before the directory tree is
    // removed.
    ScratchDir dir;
    core::RenameReport report;
    core::DirectoryListing listing;
    core::SharedState state;
    RecordingDialog dialog;
};

TEST_F(ConfirmRenameTest, ABareNameRenamesInTheListedDirectory) {
    confirm("beach");
    EXPECT_TRUE(dialog.texts.empty());
    // The listing is not in bytewise order, which would put "IMG_2.JPG" before "beach.JPG";
    // entries() does sort that way.
    EXPECT_EQ(listing.Names, (Names{"beach.JPG", "IMG_2.JPG"}));
    EXPECT_EQ(dir.content("beach.JPG"), "IMG_1.JPG");
}

TEST_F(ConfirmRenameTest, ThePreFilledPathRenamesTheFileOntoItself) {
    // The target exists here, but it is the source itself, and that must not be taken for a
    // collision.
    confirm(dir / "IMG_1.JPG");
    EXPECT_TRUE(dialog.texts.empty());
    EXPECT_EQ(dir.entries(), (Names{"IMG_1.JPG", "IMG_2.JPG"}));
}

TEST_F(ConfirmRenameTest, AnotherFilesNameFailsAndOverwritesNothing) {
    // The appended extension makes this "IMG_2.JPG", a name already taken by the other file.
    confirm("IMG_2");
    EXPECT_EQ(dialog.texts, Names{"Error renaming file!"});
    EXPECT_EQ(dir.content("IMG_1.JPG"), "IMG_1.JPG");
    EXPECT_EQ(dir.content("IMG_2.JPG"), "IMG_2.JPG");
}

// The process's current directory plays no part: it is elsewhere in every
// case, as when a directory could not be entered.
TEST_F(ConfirmRenameTest, ANewNameIsResolvedInTheListedDirectoryOrKeepsItsAbsolutePath) {
    ScratchDir elsewhere;
    dir.addDir("sub");
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    confirm("beach");
    core::BeginRename(state, dir / "IMG_2.JPG");
    // A slash alone does not make a name absolute: this one goes to "sub" below the listed
    // directory.
    confirm("sub/sea");
    // This is the former IMG_1.JPG, renamed by the first confirm, hence the content expected of
    // moved.JPG at the end.
    core::BeginRename(state, dir / "beach.JPG");
    confirm(elsewhere / "moved");
    EXPECT_TRUE(dialog.texts.empty());
    EXPECT_EQ(dir.entries(), (Names{"sub"}));
    EXPECT_EQ(dir.entries("sub"), Names{"sea.JPG"});
    EXPECT_EQ(elsewhere.entries(), Names{"moved.JPG"});
    EXPECT_EQ(elsewhere.content("moved.JPG"), "IMG_1.JPG");
}

TEST_F(ConfirmRenameTest, ANameTheListWouldHideIsRefused) {
    dir.addDir("sub");
    // The extension of ".JPG" is "JPG", so normalizing leaves the name alone and the refusal comes
    // from ConfirmRename. The second name shows that the last path component is what counts.
    for (const char* typed : {".JPG", "sub/.JPG"}) {
        core::BeginRename(state, dir / "IMG_1.JPG");
        confirm(typed);
    }
    EXPECT_EQ(dialog.texts, (Names{"Error renaming file!", "Error renaming file!"}));
    EXPECT_EQ(dir.entries(), (Names{"IMG_1.JPG", "IMG_2.JPG", "sub"}));
}

TEST_F(ConfirmRenameTest, AReadOnlyVolumeFailsWithItsDialog) {
    test::FaultyFileSystem fs;
    // An empty match hits every call of this kind, whatever its paths.
    fs.fail(test::FaultyFileSystem::Call::RenameNoReplace, "", EROFS);
    core::NormalizeNewName(state, dialog, "beach");
    report = core::ConfirmRename({fs, dialog}, state, listing);
    EXPECT_EQ(dialog.texts, Names{"Error renaming file!"});
    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(listing.Names, (Names{"IMG_1.JPG", "IMG_2.JPG"}));
}

// The new name is flushed to the volume before the report; a failed flush is
// told, and the file is renamed all the same.
TEST_F(ConfirmRenameTest, TheNewNameIsFlushedAndAFailedFlushIsTold) {
    // Error 0 arms no fault and is the plain successful pass. Each pass has its own file system,
    // so the flush count starts at zero.
    for (const int error : {0, EIO}) {
        test::FaultyFileSystem fs;
        if (error != 0) fs.fail(test::FaultyFileSystem::Call::Flush, "", error);
        core::BeginRename(state, dir / (error == 0 ? "IMG_1.JPG" : "IMG_2.JPG"));
        core::NormalizeNewName(state, dialog, error == 0 ? "flushed" : "unflushed");
        // Drops what the earlier pass and the normalizing showed, leaving only the dialogs of
        // ConfirmRename to compare.
        dialog.texts.clear();
        report = core::ConfirmRename({fs, dialog}, state, listing);
        EXPECT_EQ(fs.calls(test::FaultyFileSystem::Call::Flush), 1);
        EXPECT_EQ(report.renamed, 1u);
        EXPECT_EQ(report.flushed.error(), error);
        EXPECT_EQ(dialog.texts, error == 0 ? Names{} : Names{std::string(core::kNamesNotWritten)});
    }
    EXPECT_EQ(dir.entries(), (Names{"flushed.JPG", "unflushed.JPG"}));
}

// The listed directory is moved after it was read: the rename still reaches
// the file through the directory held open.
TEST(ConfirmRename, WorksAfterTheListedDirectoryWasMoved) {
    ScratchDir scratch;
    scratch.addDir("card");
    scratch.addFile("card/IMG_1.JPG");
    core::DirectoryListing listing;
    ASSERT_TRUE(test::ReadInto(core::SystemFileSystem(), scratch / "card", listing).ok());
    core::SharedState state;
    core::BeginRename(state, scratch / "card/IMG_1.JPG");
    RecordingDialog dialog;
    core::NormalizeNewName(state, dialog, "beach");
    // From here neither the current directory nor the recorded path leads to the file once "card"
    // is moved.
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_EQ(::rename((scratch / "card").c_str(), (scratch / "moved").c_str()), 0);
    const core::RenameReport report = core::ConfirmRename({core::SystemFileSystem(), dialog}, state, listing);
    EXPECT_EQ(report.renamed, 1u);
    EXPECT_TRUE(dialog.texts.empty());
    EXPECT_EQ(scratch.entries("moved"), Names{"beach.JPG"});
}

TEST_F(ConfirmRenameTest, CancelDropsThePendingRename) {
    core::CancelRename(state);
    EXPECT_TRUE(state.SelectedFile.empty());
    EXPECT_TRUE(state.NewName.empty());
    // Cancelling leaves the old extension in place; the next BeginRename sets it anew.
    EXPECT_EQ(state.OldExt, "JPG");
}

}  // namespace
