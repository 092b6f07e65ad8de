#include "core/batch_rename.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "tests/core/test_support.h"

namespace {

using core::DirectoryListing;
using test::FaultyFileSystem;
using test::RecordingDialog;
using test::ScratchDir;
using Names = std::vector<std::string>;

// A scratch directory with files, listed; the operations run against a
// file system that a test may make fail.
struct Batch {
    // Leaves the listing unread: a test has to call list() before it runs a batch.
    Batch() = default;
    // A listed directory of `count` files f00.jpg, f01.jpg, ...
    explicit Batch(int count) {
        Names files;
        // Two digits keep the names in number order up to 99: 9 gives f09.jpg and 10 gives
        // f10.jpg.
        for (int i = 0; i < count; ++i) files.push_back((i < 10 ? "f0" : "f") + std::to_string(i) + ".jpg");
        list(files);
    }
    // Being a void function of its own, this may use ASSERT_TRUE, which the constructor that calls
    // it could not. A failed assertion returns only from here; the test that called it goes on.
    void list(const Names& files) {
        for (const std::string& name : files) dir.addFile(name);
        ASSERT_TRUE(test::ReadInto(fs, dir.path(), listing).ok());
    }
    core::Services services() { return {fs, dialog}; }

    ScratchDir dir;
    FaultyFileSystem fs;
    RecordingDialog dialog;
    DirectoryListing listing;
};

// Lets a test body use the members of Batch as its own. The tests that loop over cases make a
// Batch in each round instead, so that faults, dialogs and files of one case do not reach the
// next.
class BatchTest : public testing::Test, protected Batch {
protected:
    core::RenameReport report;
};

using PrefixAllTest = BatchTest;

// The files are made in reverse to show that the listing sorts them. The second call works on the
// listing that the first one re-read, and a header that is already there is put in front again.
TEST_F(PrefixAllTest, PutsTheHeaderInFrontOfEveryNameAndReReadsTheList) {
    list({"IMG_0002.JPG", "IMG_0001.JPG"});
    report = core::PrefixAll(services(), listing, "May01_");
    EXPECT_EQ(dir.entries(), (Names{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
    EXPECT_EQ(listing.Names, (Names{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
    // A file made by addFile holds the name it was made with, so its content tells which file
    // ended up under a name.
    EXPECT_EQ(dir.content("May01_IMG_0001.JPG"), "IMG_0001.JPG");
    EXPECT_TRUE(dialog.texts.empty());

    report = core::PrefixAll(services(), listing, "May01_");
    EXPECT_EQ(listing.Names, (Names{"May01_May01_IMG_0001.JPG", "May01_May01_IMG_0002.JPG"}));
}

// The listing sorts without regard to case, so a.jpg is tried first, while its new name Xa.jpg is
// still taken. Only then does Xa.jpg move on to XXa.jpg. The name a.jpg wanted is free by the end,
// but the batch does not come back to it.
TEST_F(PrefixAllTest, AHeaderThatNamesAnExistingFileLeavesBothAlone) {
    list({"Xa.jpg", "a.jpg"});
    report = core::PrefixAll(services(), listing, "X");
    EXPECT_EQ(dialog.texts, Names{"a.jpg cannot be renamed"});
    // dir.entries() is in byte order, capitals before small letters, unlike the listing: compare
    // "H_c.jpg", "b.jpg" here with "f01.jpg", "H_f00.jpg" in listing.Names further down.
    EXPECT_EQ(dir.entries(), (Names{"XXa.jpg", "a.jpg"}));
    EXPECT_EQ(dir.content("XXa.jpg"), "Xa.jpg");
    EXPECT_EQ(dir.content("a.jpg"), "a.jpg");
}

TEST_F(PrefixAllTest, ATargetThatAppearsAfterTheListingIsNeverOverwritten) {
    list({"a.jpg", "b.jpg"});
    // The hook makes the target just before the rename of a.jpg, the moment at which a check made
    // in advance would be out of date. The match is a suffix of the old path; its slash keeps it
    // from fitting longer names that end in a.jpg.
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
    // The flag has to come off before the scratch directory is removed, since an immutable file
    // cannot be unlinked.
    test::MakeMutable(dir / "b.jpg");
    EXPECT_EQ(dialog.texts, Names{"b.jpg cannot be renamed"});
    EXPECT_EQ(dir.entries(), (Names{"H_a.jpg", "H_c.jpg", "b.jpg"}));
}

// ENOENT here belongs to one file, as the directory is still there. The same error ends the batch
// where the directory itself is missing, as with the header "missing/" below.
TEST_F(PrefixAllTest, AFileDeletedAfterTheListingIsReportedAndTheRestRenamed) {
    list({"a.jpg", "b.jpg", "c.jpg"});
    ASSERT_EQ(std::remove((dir / "b.jpg").c_str()), 0);
    report = core::PrefixAll(services(), listing, "H_");
    EXPECT_EQ(dialog.texts, Names{"b.jpg cannot be renamed"});
    EXPECT_EQ(listing.Names, (Names{"H_a.jpg", "H_c.jpg"}));
}

TEST_F(PrefixAllTest, ANameMadeTooLongIsReportedAndKept) {
    // 255 bytes is the longest name the usual Linux file systems take, so two more for "H_" make
    // 257 and the rename fails.
    const std::string longest(255, 'n');
    list({longest, "short.jpg"});
    report = core::PrefixAll(services(), listing, "H_");
    EXPECT_EQ(dialog.texts, Names{longest + " cannot be renamed"});
    EXPECT_EQ(dir.entries(), (Names{"H_short.jpg", longest}));
}

// Causes that are each file's own never stop a batch, however many files
// meet them first: every other file is still renamed.
TEST(OwnCauses, EveryOtherFileIsStillRenamed) {
    // With one digit these names are 249 bytes long; the 11 bytes of the header make 260, past the
    // limit of 255, while z.jpg becomes a name of 16.
    const std::string longName(248, 'n');
    struct Case {
        const char* what;
        Names files;
        std::function<core::RenameReport(core::Services, DirectoryListing&)> batch;
        // The texts in the order they were shown; `left` is the directory afterwards, in byte
        // order.
        Names dialogs;
        Names left;
    };
    // The second case takes "photo" out of "photo.a", which leaves ".a", a hidden name that the
    // batch refuses. Three failures in a row come before the one good file in both cases, so a
    // batch that gave up after a few alike would show.
    const Case cases[] = {
        {"names made too long",
         {longName + "1", longName + "2", longName + "3", "z.jpg"},
         [](core::Services s, DirectoryListing& l) { return core::PrefixAll(s, l, "0123456789_"); },
         {longName + "1 cannot be renamed", longName + "2 cannot be renamed", longName + "3 cannot be renamed"},
         {"0123456789_z.jpg", longName + "1", longName + "2", longName + "3"}},
        {"names that would start with a dot",
         {"photo.a", "photo.b", "photo.c", "zz_photo.jpg"},
         [](core::Services s, DirectoryListing& l) { return core::ReplaceFirstInAll(s, l, "photo", ""); },
         {"photo.a cannot be renamed", "photo.b cannot be renamed", "photo.c cannot be renamed"},
         {"photo.a", "photo.b", "photo.c", "zz_.jpg"}},
    };
    for (const Case& c : cases) {
        Batch batch;
        batch.list(c.files);
        const core::RenameReport report = c.batch(batch.services(), batch.listing);
        EXPECT_EQ(batch.dialog.texts, c.dialogs) << c.what;
        EXPECT_FALSE(report.stopped()) << c.what;
        EXPECT_EQ(report.renamed, 1u) << c.what;
        EXPECT_EQ(batch.dir.entries(), c.left) << c.what;
    }
}

TEST_F(PrefixAllTest, AHeaderWithASlashMovesFilesIntoAnExistingSubdirectoryOnly) {
    dir.addDir("sub");
    list({"a.jpg"});
    // The header is put in front as it stands, so the new name is "sub/a.jpg" and the file leaves
    // the listed directory. The re-read listing is then empty, since subdirectories are not
    // listed.
    report = core::PrefixAll(services(), listing, "sub/");
    EXPECT_EQ(dir.entries("sub"), Names{"a.jpg"});
    EXPECT_EQ(listing.Count(), 0u);

    dir.addFile("b.jpg");
    // The first batch left the listing empty, so b.jpg has to be read in before the second one can
    // see it.
    ASSERT_TRUE(core::RefreshList(fs, listing).ok());
    report = core::PrefixAll(services(), listing, "missing/");
    EXPECT_EQ(dialog.texts, Names{"b.jpg cannot be renamed"});
    EXPECT_EQ(listing.Names, Names{"b.jpg"});
    // The missing directory comes from the header and is therefore the same for all files, which
    // makes ENOENT a cause that stops the batch.
    EXPECT_EQ(report.stoppedBy.error(), ENOENT);
}

TEST_F(PrefixAllTest, RenamesInvalidUtf8NamesByTheirExactBytes) {
    // \xE9 followed by a dot, and \xFF and \xFE anywhere, are not valid UTF-8, while the header
    // is. The expected names are the header's bytes followed by the old bytes, with nothing
    // converted or replaced.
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

// Progress is told after every listed file, passed over or not, up to n of n.
TEST_F(BatchTest, ProgressReachesTheLastFile) {
    struct Recording : core::BatchProgress {
        void advanced(std::size_t done, std::size_t total) override { told.emplace_back(done, total); }
        std::vector<std::pair<std::size_t, std::size_t>> told;
    } progress;
    list({"May01_a.jpg", "May01_b.jpg", "other.jpg"});
    // The services are copied into a variable because services() makes a new value each time, and
    // a progress set on that would be lost. The file other.jpg lacks the word and is still
    // counted, as the step {3, 3}.
    core::Services withProgress = services();
    withProgress.progress = &progress;
    report = core::ReplaceFirstInAll(withProgress, listing, "May01", "Jun02");
    using Told = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(progress.told, (Told{{1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(PrefixAllTest, AnEmptyDirectoryOnlyReReadsTheList) {
    list({});
    // Made after list(), so the batch has nothing to rename, yet its closing re-read finds the
    // file, still without the header.
    dir.addFile("new.jpg");  // appears before the re-read
    report = core::PrefixAll(services(), listing, "H_");
    EXPECT_EQ(fs.calls(FaultyFileSystem::Call::RenameNoReplace), 0);
    EXPECT_EQ(listing.Names, Names{"new.jpg"});
}

TEST(ReplaceFirst, ReplacesOnlyTheFirstExactOccurrence) {
    struct Case {
        const char *name, *word, *replacement, *expected;
    };
    // The edge cases: "banana.jpg" changes at its first "a" only; "img" does not match "IMG"; a
    // word that is the whole name leaves an empty string, which the batch refuses later; an empty
    // word changes nothing, though a plain search would find it at position 0; and a word longer
    // than the name is simply not found.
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
    // Puts the odd name first, in the middle and last in turn, so that a check of only one end of
    // the list would fail.
    for (std::size_t lacking = 0; lacking < dated.size(); ++lacking) {
        Names names = dated;
        names[lacking] = "IMG.jpg";
        EXPECT_TRUE(core::FindWordMissing({"/p", names}, "May01")) << "lacking at " << lacking;
    }
    // With no names there is none that lacks the word, so the answer is false.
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
    using Call = FaultyFileSystem::Call;
    // Sums the three calls by which a batch can rename, so the check holds whichever of them it
    // would have chosen.
    EXPECT_EQ(fs.calls(Call::RenameNoReplace) + fs.calls(Call::Link) + fs.calls(Call::RenamePlain), 0)
        << "an empty name is refused before the kernel sees it";
    report = core::ReplaceFirstInAll(services(), listing, "a", "b");
    // The dialog gathers texts over both batches: the first entry is from the empty name, the
    // second from a.jpg, whose new name b.jpg is taken.
    EXPECT_EQ(dialog.texts, (Names{"word cannot be renamed", "a.jpg cannot be renamed"}));
    EXPECT_EQ(dir.entries(), (Names{"a.jpg", "b.jpg", "word"}));
    EXPECT_EQ(dir.content("b.jpg"), "b.jpg");
}

// Old and new name are equal here. A no-replace rename of a file onto itself answers EEXIST, so
// the batch must not let that come through as a failure.
TEST_F(ReplaceFirstInAllTest, AWordReplacedByItselfKeepsEveryName) {
    list({"May01_a.jpg"});
    report = core::ReplaceFirstInAll(services(), listing, "May01", "May01");
    EXPECT_TRUE(dialog.texts.empty());
    EXPECT_EQ(dir.entries(), Names{"May01_a.jpg"});
}

// Fault paths of the batches: which failures end a batch after one dialog
// (a cause every remaining file shares) and which are told file by file.
namespace storms {

using Call = FaultyFileSystem::Call;

TEST(Storms, ACauseEveryFileSharesStopsTheBatchAfterOneDialog) {
    const std::pair<int, const char*> causes[] = {
        {EROFS, "read-only volume"},   {EACCES, "directory not writable"},
        {ENOSPC, "volume full"},       {EDQUOT, "quota used up"},
        {EIO, "card pulled out"},      {ENODEV, "card pulled out"},
        {ENOTCONN, "FUSE mount gone"}, {ECONNABORTED, "exFAT card pulled out"},
    };
    for (const auto& [error, what] : causes) {
        for (bool prefix : {true, false}) {
            Batch batch(5);
            // An empty suffix matches the path of each file, so the error is there for all five;
            // the checks below show that only the first file meets it.
            batch.fs.fail(Call::RenameNoReplace, "", error);
            const core::RenameReport report = prefix
                                                  ? core::PrefixAll(batch.services(), batch.listing, "H_")
                                                  : core::ReplaceFirstInAll(batch.services(), batch.listing, "f", "g");
            EXPECT_EQ(batch.dialog.texts, Names{"f00.jpg cannot be renamed"}) << what;
            EXPECT_EQ(report.stoppedBy.error(), error) << what;
            // Only the file that was tried counts as failed. The four after it are neither tried
            // nor counted, and they stay in the listing under their old names.
            EXPECT_EQ(report.failed, 1u) << what;
            EXPECT_EQ(batch.fs.calls(Call::RenameNoReplace), 1) << what;
            EXPECT_EQ(batch.listing.Count(), 5u) << what;
        }
    }
}

// The errors by which a share's client tells that its server, or the network
// to it, has gone; EAGAIN only from the kernel's SMB and NFS clients, which
// answer it when their server has not answered in time.
TEST(Storms, AShareWhoseServerHasGoneStopsTheBatchAfterOneDialog) {
    constexpr unsigned long kSmb2 = SMB2_SUPER_MAGIC;
    constexpr unsigned long kNfs = NFS_SUPER_MAGIC;
    constexpr unsigned long kExt4 = EXT4_SUPER_MAGIC;
    const std::pair<int, unsigned long> causes[] = {
        {EHOSTDOWN, kSmb2},    {EHOSTUNREACH, kSmb2}, {ENETDOWN, kNfs}, {ENETUNREACH, kNfs}, {ECONNRESET, kSmb2},
        {ECONNREFUSED, kSmb2}, {ETIMEDOUT, kSmb2},    {ESTALE, kNfs},   {EAGAIN, kSmb2},     {EAGAIN, kNfs},
    };
    for (const auto& [error, volume] : causes) {
        Batch batch(5);
        batch.fs.volumeTypeIs = volume;
        batch.fs.fail(volume == kSmb2 ? Call::Link : Call::RenameNoReplace, "", error);
        const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
        EXPECT_EQ(batch.dialog.texts, Names{"f00.jpg cannot be renamed"}) << error;
        EXPECT_EQ(report.stoppedBy.error(), error) << error;
        EXPECT_EQ(batch.listing.Count(), 5u) << error;
    }
    // EAGAIN on a local volume is each file's own.
    Batch batch(3);
    batch.fs.volumeTypeIs = kExt4;
    batch.fs.fail(Call::RenameNoReplace, "/f01.jpg", EAGAIN);
    const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
    EXPECT_FALSE(report.stopped());
    EXPECT_EQ(report.renamed, 2u);
}

TEST(Storms, AFailureOfOneFileIsToldAndTheBatchGoesOn) {
    const std::pair<int, const char*> causes[] = {
        {EEXIST, "name taken"},
        {EPERM, "immutable file"},
        {ENAMETOOLONG, "new name too long"},
        {EBUSY, "file in use"},
    };
    for (const auto& [error, what] : causes) {
        Batch batch(3);
        // Only f01.jpg meets the error. In the EPERM round the batch also probes the volume;
        // nothing makes the probe fail on the scratch directory, so the batch goes on.
        batch.fs.fail(Call::RenameNoReplace, "/f01.jpg", error);
        const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
        EXPECT_EQ(batch.dialog.texts, Names{"f01.jpg cannot be renamed"}) << what;
        EXPECT_FALSE(report.stopped()) << what;
        EXPECT_EQ(report.renamed, 2u) << what;
        EXPECT_EQ(batch.listing.Names, (Names{"f01.jpg", "H_f00.jpg", "H_f02.jpg"})) << what;
    }
}

// EPERM and EINVAL may be each file's own or every file's: the volume is
// asked once whether it stores a short name with the header, made as an
// empty directory and removed again, and the batch stops only where it
// does not. A taken name is each file's own and asks nothing.
TEST(Storms, EpermOrEinvalStopsTheBatchOnlyWhereTheVolumeRefusesAProbe) {
    struct Case {
        const char* what;
        // Earlier entries win over later ones that match the same path, which the last case relies
        // on.
        std::vector<std::pair<std::string, int>> failures;  // a suffix of the old name's path, and its error
        bool fat = false;  // the errors come from a volume without the no-replace flag and hard links
        int probe;         // what making the probe "H_~1" answers; 0: it is made
        Names dialogs;
        int stoppedBy;  // 0: the batch went to its end
        std::size_t renamed;
    };
    const Names all = {"f00.jpg cannot be renamed", "f01.jpg cannot be renamed", "f02.jpg cannot be renamed",
                       "f03.jpg cannot be renamed", "f04.jpg cannot be renamed"};
    const Names first = {all[0]};
    // Two cases traced. "a file renamed first": f00 is renamed, f01 fails with EPERM, the probe
    // can be made, f02 fails without a second probe, then f03 and f04 follow, so 3 are renamed and
    // 2 told. "taken names before": f00 fails with EEXIST and asks nothing, f01 fails with EPERM,
    // the probe is refused, and the batch stops after 2 dialogs. In the first case stoppedBy is
    // the rename's EPERM, not the probe's ENOSPC.
    const Case cases[] = {
        {"a full FAT card", {{"", EPERM}}, true, ENOSPC, first, EPERM, 0},
        {"a header the card cannot store", {{"", EINVAL}}, true, EINVAL, first, EINVAL, 0},
        {"immutable files", {{"", EPERM}}, false, 0, all, 0, 0},
        {"names one card refuses", {{"", EINVAL}}, true, 0, all, 0, 0},
        {"a file renamed first", {{"/f01.jpg", EPERM}, {"/f02.jpg", EPERM}}, false, 0, {all[1], all[2]}, 0, 3},
        {"taken names before", {{"/f00.jpg", EEXIST}, {"", EPERM}}, false, EPERM, {all[0], all[1]}, EPERM, 0},
    };
    for (const Case& c : cases) {
        Batch batch(5);
        // Without the flag and without hard links the batch falls back to the plain rename, so for
        // these cases the errors below have to be set on that call instead.
        if (c.fat) {
            batch.fs.fail(Call::RenameNoReplace, "", EINVAL);
            batch.fs.fail(Call::Link, "", EPERM);
        }
        for (const auto& [suffix, error] : c.failures)
            batch.fs.fail(c.fat ? Call::RenamePlain : Call::RenameNoReplace, suffix, error);
        // With 0 no fault is set, and the probe is really made in the scratch directory.
        if (c.probe != 0) batch.fs.fail(Call::MakeDirectory, "/H_~1", c.probe);
        const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
        EXPECT_EQ(batch.dialog.texts, c.dialogs) << c.what;
        EXPECT_EQ(report.stoppedBy.error(), c.stoppedBy) << c.what;
        EXPECT_EQ(report.renamed, c.renamed) << c.what;
        EXPECT_EQ(report.failed, c.dialogs.size()) << c.what;
        EXPECT_EQ(batch.fs.calls(Call::MakeDirectory), 1) << c.what << ": the volume is asked once";
        EXPECT_EQ(batch.listing.Count(), 5u) << c.what << ": no probe is left behind";
    }
}

// A file under neither its old nor its new name after a failed rename: the
// volume is losing files (a FUSE FAT driver that takes the old entry out,
// then fails), and the batch stops at once, whatever the error, with a
// dialog that says so.
TEST(Storms, AFileTheVolumeLosesStopsTheBatchAtOnce) {
    for (const bool fat : {true, false}) {
        // With the file still in place, these errors would be told as its own and the batch would
        // go on, so a stop here can only come from the file being gone.
        for (const int error : {EPERM, EBUSY, ENAMETOOLONG}) {
            SCOPED_TRACE(std::string(fat ? "FAT, " : "no-replace flag, ") + std::to_string(error));
            Batch batch(4);
            if (fat) {
                batch.fs.fail(Call::RenameNoReplace, "", EINVAL);
                batch.fs.fail(Call::Link, "", EPERM);
            }
            // The hook takes the file away and the call then fails, which leaves it under neither
            // name. By then f00.jpg has been renamed; f02.jpg and f03.jpg must stay as they are.
            batch.fs.inject({.call = fat ? Call::RenamePlain : Call::RenameNoReplace,
                             .match = "/f01.jpg",
                             .error = error,
                             .before = [&] { ::unlink((batch.dir / "f01.jpg").c_str()); }});
            const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
            EXPECT_EQ(batch.dialog.texts, Names{"f01.jpg is no longer found under its old or new name"});
            EXPECT_EQ(report.stoppedBy.error(), error);
            EXPECT_EQ(report.renamed, 1u);
            EXPECT_EQ(batch.listing.Names, (Names{"f02.jpg", "f03.jpg", "H_f00.jpg"}));
        }
    }
}

// Before a batch whose names grow renames anything on a volume without the
// no-replace flag, the volume is asked for its free space: a full one stops
// the batch as a full volume does, with no file touched.
TEST(Storms, AFullVolumeWithoutTheFlagStopsAGrowingBatchBeforeAnyRename) {
    struct Case {
        const char* what;
        bool fat;
        unsigned long long freeBytes;
        std::function<core::RenameReport(core::Services, DirectoryListing&)> batch;
        bool stops;
    };
    const auto header = [](core::Services s, DirectoryListing& l) { return core::PrefixAll(s, l, "H_"); };
    // What counts as growing: "H_" and "ff" for "f" make names longer, and "F" for "f" is treated
    // the same although the length is equal. "g" for "f" is not, so that batch runs even with no
    // free bytes. On a volume that has the flag, the free space makes no difference.
    const Case cases[] = {
        {"a header on a full card", true, 0, header, true},
        {"a longer word on a full card", true, 0,
         [](core::Services s, DirectoryListing& l) { return core::ReplaceFirstInAll(s, l, "f", "ff"); }, true},
        {"a change of case on a full card", true, 0,
         [](core::Services s, DirectoryListing& l) { return core::ReplaceFirstInAll(s, l, "f", "F"); }, true},
        {"a word as long on a full card", true, 0,
         [](core::Services s, DirectoryListing& l) { return core::ReplaceFirstInAll(s, l, "f", "g"); }, false},
        {"a header on a card with room", true, 4096, header, false},
        {"a header on a full volume with the flag", false, 0, header, false},
    };
    for (const Case& c : cases) {
        Batch batch(3);
        if (c.fat) {
            batch.fs.fail(Call::RenameNoReplace, "", EINVAL);
            batch.fs.fail(Call::Link, "", EPERM);
        }
        // This sets only the answer the batch gets about free space. The scratch directory itself
        // still has room, so a batch that is not stopped renames all three files.
        batch.fs.freeBytes = c.freeBytes;
        const core::RenameReport report = c.batch(batch.services(), batch.listing);
        if (c.stops) {
            EXPECT_EQ(batch.dialog.texts, Names{"f00.jpg cannot be renamed"}) << c.what;
            EXPECT_EQ(report.stoppedBy.error(), ENOSPC) << c.what;
            // The answer about free space is enough on its own: the batch stops without making a
            // probe directory or trying a plain rename.
            EXPECT_EQ(batch.fs.calls(Call::RenamePlain) + batch.fs.calls(Call::MakeDirectory), 0) << c.what;
            EXPECT_EQ(batch.dir.entries(), (Names{"f00.jpg", "f01.jpg", "f02.jpg"})) << c.what;
        } else {
            EXPECT_TRUE(batch.dialog.texts.empty()) << c.what;
            EXPECT_EQ(report.renamed, 3u) << c.what;
        }
    }
}

TEST(Storms, ANameTheVolumeCannotStoreIsToldAndTheBatchGoesOn) {
    Batch batch(3);  // as FAT refuses a name: no flag, no links, EINVAL
    batch.fs.fail(Call::RenameNoReplace, "", EINVAL);
    batch.fs.fail(Call::Link, "", EPERM);
    // EINVAL for one file makes the batch probe the volume. The probe succeeds here, so the error
    // counts as the file's own and the other two are renamed.
    batch.fs.fail(Call::RenamePlain, "/f01.jpg", EINVAL);
    const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
    EXPECT_EQ(batch.dialog.texts, Names{"f01.jpg cannot be renamed"});
    EXPECT_EQ(report.renamed, 2u);
}

TEST(Storms, AHeaderThatWouldHideEveryFileIsRefusedOnce) {
    // What counts is the last part of the new name: "sub/.H_" gives "sub/.H_f00.jpg", which is
    // hidden although the header does not start with a dot. The header would do this to each file,
    // so one dialog is enough, unlike the "photo" case above, where the dot comes from the names
    // themselves.
    for (const char* header : {".", ".H_", "sub/.H_"}) {
        Batch batch(4);
        batch.dir.addDir("sub");
        const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, header);
        EXPECT_EQ(batch.dialog.texts, Names{"f00.jpg cannot be renamed"}) << header;
        EXPECT_EQ(report.stoppedBy.error(), EINVAL) << header;
        EXPECT_EQ(batch.fs.calls(Call::RenameNoReplace), 0) << header;
        EXPECT_EQ(batch.dir.entries(), (Names{"f00.jpg", "f01.jpg", "f02.jpg", "f03.jpg", "sub"})) << header;
    }
}

TEST(Storms, ANewNamesDirectoryThatIsAFileStopsTheBatch) {
    Batch batch(3);
    // The new name would be "f02.jpg/f00.jpg", and f02.jpg is a file, hence ENOTDIR. The directory
    // part is the same for the whole batch, so the first failure ends it.
    const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "f02.jpg/");
    EXPECT_EQ(batch.dialog.texts, Names{"f00.jpg cannot be renamed"});
    EXPECT_EQ(report.stoppedBy.error(), ENOTDIR);
    EXPECT_EQ(batch.dir.entries(), (Names{"f00.jpg", "f01.jpg", "f02.jpg"}));
}

TEST(Storms, AHeaderIntoASubdirectoryNeverTakesANameThere) {
    Batch batch(2);
    batch.dir.addDir("sub");
    // Holds "kept" and not its own name, so that the check below can tell it from the f00.jpg that
    // was to be moved here.
    std::ofstream(batch.dir / "sub/f00.jpg") << "kept";
    const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "sub/");
    EXPECT_EQ(batch.dialog.texts, Names{"f00.jpg cannot be renamed"});
    EXPECT_FALSE(report.stopped());
    EXPECT_EQ(batch.dir.entries("sub"), (Names{"f00.jpg", "f01.jpg"}));
    EXPECT_EQ(batch.dir.content("sub/f00.jpg"), "kept");
    EXPECT_EQ(batch.dir.content("f00.jpg"), "f00.jpg");
}

// A replacement with "/" gives each name a directory of its own: one that is
// missing fails that file alone.
TEST(Storms, AReplacementIntoDirectoriesOfTheirOwnFailsFileByFile) {
    // A count of 0 still reads the empty directory, so the listing knows its path and RefreshList
    // can read it again once the files are there.
    Batch batch(0);
    for (const char* name : {"a-1.jpg", "b-1.jpg", "c-1.jpg"}) batch.dir.addFile(name);
    batch.dir.addDir("b");
    batch.dir.addDir("c");
    ASSERT_TRUE(core::RefreshList(batch.fs, batch.listing).ok());
    // "a-1.jpg" becomes "a/1.jpg", and so on. Only the directory "a" is missing; b and c take
    // their files. With a header the same ENOENT would stop the batch, since there all files share
    // one directory.
    const core::RenameReport report = core::ReplaceFirstInAll(batch.services(), batch.listing, "-", "/");
    EXPECT_EQ(batch.dialog.texts, Names{"a-1.jpg cannot be renamed"});
    EXPECT_EQ(report.renamed, 2u);
    EXPECT_EQ(batch.dir.entries("b"), Names{"1.jpg"});
    EXPECT_EQ(batch.dir.entries("c"), Names{"1.jpg"});
}

// Names in directories of their own, one of which is a file: that file's
// rename fails with ENOTDIR, and the others go on.
TEST(Storms, AReplacementIntoADirectoryThatIsAFileFailsThatFileAlone) {
    Batch batch(0);
    // The file "a" stands where "a/1.jpg" needs a directory. It has no "-" in its own name, so the
    // batch passes over it.
    for (const char* name : {"a-1.jpg", "b-1.jpg", "c-1.jpg", "a"}) batch.dir.addFile(name);
    batch.dir.addDir("b");
    batch.dir.addDir("c");
    ASSERT_TRUE(core::RefreshList(batch.fs, batch.listing).ok());
    const core::RenameReport report = core::ReplaceFirstInAll(batch.services(), batch.listing, "-", "/");
    EXPECT_EQ(batch.dialog.texts, Names{"a-1.jpg cannot be renamed"});
    EXPECT_FALSE(report.stopped());
    EXPECT_EQ(report.renamed, 2u);
    EXPECT_EQ(batch.dir.entries("c"), Names{"1.jpg"});
}

// The directory "card" of three files, listed, inside a scratch directory.
struct CardInScratch {
    // The listed directory lies one level down, so that a test can remove or rename it while the
    // scratch directory around it stays. The check is an EXPECT because a constructor cannot use
    // ASSERT.
    CardInScratch() {
        scratch.addDir("card");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) scratch.addFile("card/" + std::string(name));
        EXPECT_TRUE(test::ReadInto(fs, scratch / "card", listing).ok());
    }
    ScratchDir scratch;
    FaultyFileSystem fs;
    RecordingDialog dialog;
    DirectoryListing listing;
};

TEST(Storms, ADirectoryRemovedWhileListedStopsTheBatch) {
    CardInScratch card;
    // Binds the four members by reference in the order they are declared; a change of that order
    // has to be made here too.
    auto& [scratch, fs, dialog, listing] = card;
    // The / binds before the +, so the path of "card" is built first and then put between the
    // quotes. The cd moves only the shell, not this process.
    ASSERT_EQ(std::system(("cd / && rm -r '" + scratch / "card" + "'").c_str()), 0);
    const core::RenameReport report = core::PrefixAll({fs, dialog}, listing, "H_");
    EXPECT_EQ(dialog.texts, Names{"a.jpg cannot be renamed"});
    EXPECT_EQ(report.stoppedBy.error(), ENOENT);
    // The re-read fails as well, and the listing is emptied; the old names of files that are gone
    // are not kept.
    EXPECT_EQ(report.reread.error(), ENOENT);
    EXPECT_EQ(listing.Count(), 0u);
}

TEST(Storms, AParentRenamedDuringTheBatchChangesNothing) {
    CardInScratch card;
    auto& [scratch, fs, dialog, listing] = card;
    ASSERT_EQ(::chdir("/"), 0);
    // Runs once, before the second rename: a.jpg is renamed while the directory is still "card",
    // b.jpg and c.jpg after it has become "moved". All three succeed, which needs a batch that
    // holds on to the directory itself and does not look up its path again. The listing is re-read
    // the same way.
    fs.inject({.call = Call::RenameNoReplace, .match = "", .nth = 2, .times = 1, .before = [&] {
                   ASSERT_EQ(::rename((scratch / "card").c_str(), (scratch / "moved").c_str()), 0);
               }});
    const core::RenameReport report = core::PrefixAll({fs, dialog}, listing, "H_");
    EXPECT_TRUE(dialog.texts.empty());
    EXPECT_EQ(report.renamed, 3u);
    EXPECT_EQ(scratch.entries("moved"), (Names{"H_a.jpg", "H_b.jpg", "H_c.jpg"}));
    EXPECT_EQ(listing.Names, (Names{"H_a.jpg", "H_b.jpg", "H_c.jpg"}));
}

}  // namespace storms

// The new names are flushed to the volume at the end of a batch, before the
// report, so that "done" means they are on the card.
namespace flush {

using Call = FaultyFileSystem::Call;

// Counts the flushes of the directories whose path ends in `suffix`.
std::shared_ptr<int> CountFlushes(FaultyFileSystem& fs, const std::string& suffix) {
    // The count is shared between the hook, which the file system keeps, and the test that reads
    // it, so neither has to outlive the other. The hook sets no error, and the flush goes ahead.
    auto count = std::make_shared<int>(0);
    fs.inject({.call = Call::Flush, .match = suffix, .before = [count] { ++*count; }});
    return count;
}

TEST(Flush, EveryDirectoryThatReceivedFilesIsFlushedOnce) {
    Batch batch(3);
    batch.dir.addDir("sub");
    const auto listed = CountFlushes(batch.fs, batch.dir.path());
    const auto sub = CountFlushes(batch.fs, "/sub");
    // The new names are "sub/f00.jpg" and so on, so two directories change: the listed one loses
    // the names and "sub" gains them. The total of 2 below shows that three files cause no flush
    // each and that no other directory is flushed.
    const core::RenameReport report = core::ReplaceFirstInAll(batch.services(), batch.listing, "f0", "sub/f0");
    EXPECT_EQ(report.renamed, 3u);
    EXPECT_TRUE(report.flushed.ok());
    EXPECT_EQ(*listed, 1);
    EXPECT_EQ(*sub, 1);
    EXPECT_EQ(batch.fs.calls(Call::Flush), 2);
}

TEST(Flush, ABatchThatRenamedNothingHasNothingToFlush) {
    Batch batch(3);
    batch.fs.fail(Call::RenameNoReplace, "", EROFS);
    const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
    EXPECT_TRUE(report.flushed.ok());
    EXPECT_EQ(batch.fs.calls(Call::Flush), 0);
}

TEST(Flush, AVolumeWithoutTheFlushIsNoFailureAndAFailedFlushIsTold) {
    // The second value is whether the report still counts the flush as good. The first three
    // errors say that the volume has no such call; EIO says that the names may not have been
    // written.
    const std::pair<int, bool> answers[] = {{EINVAL, true}, {ENOSYS, true}, {ENOTSUP, true}, {EIO, false}};
    for (const auto& [error, offered] : answers) {
        Batch batch(2);
        batch.fs.fail(Call::Flush, "", error);
        const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
        EXPECT_EQ(report.renamed, 2u) << error;
        // The renames themselves stand, so a failed flush does not add to `failed`; it has a
        // dialog text of its own and the listing shows the new names.
        EXPECT_EQ(report.failed, 0u) << error;
        EXPECT_EQ(report.flushed.ok(), offered) << error;
        EXPECT_EQ(batch.dialog.texts, offered ? Names{} : Names{std::string(core::kNamesNotWritten)}) << error;
        EXPECT_EQ(batch.listing.Names, (Names{"H_f00.jpg", "H_f01.jpg"})) << error;
    }
}

// Where renames go to free names (FAT and exFAT through FUSE), the last file
// moved is flushed as well: fusefat writes its directories back only then.
// Its failure is told as the directory's would be.
TEST(Flush, WithoutTheFlagTheLastFileMovedIsFlushedToo) {
    for (const bool fat : {true, false}) {
        for (const int error : {0, EIO, ENOSYS}) {
            SCOPED_TRACE(std::string(fat ? "FAT, " : "no-replace flag, ") + std::to_string(error));
            Batch batch(3);
            if (fat) {
                batch.fs.fail(Call::RenameNoReplace, "", EINVAL);
                batch.fs.fail(Call::Link, "", EPERM);
            }
            auto lastFile = std::make_shared<int>(0);
            // With an error the fault covers all files. Without one, the hook counts only the
            // flush of H_f02.jpg, the last file of the batch, so a flush of another file would
            // leave the count at 0.
            if (error != 0)
                batch.fs.fail(Call::FlushFile, "", error);
            else
                batch.fs.inject(
                    {.call = Call::FlushFile, .match = "/H_f02.jpg", .before = [lastFile] { ++*lastFile; }});
            const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
            EXPECT_EQ(report.renamed, 3u);
            EXPECT_EQ(batch.fs.calls(Call::FlushFile), fat ? 1 : 0);
            if (error == 0) EXPECT_EQ(*lastFile, fat ? 1 : 0);
            // With the flag no file is flushed, so the EIO set above is never met. ENOSYS is
            // passed over here just as it is for a directory.
            const bool told = fat && error == EIO;
            EXPECT_EQ(report.flushed.error(), told ? EIO : 0);
            EXPECT_EQ(batch.dialog.texts, told ? Names{std::string(core::kNamesNotWritten)} : Names{});
        }
    }
}

// A stop request is looked at before each file: the files before it are
// renamed, none after, and the names renamed are still flushed and listed.
TEST(Flush, AStopRequestEndsTheBatchAndStillFlushesAndReReads) {
    struct StopAfterTwo : core::BatchProgress {
        void advanced(std::size_t done, std::size_t) override {
            // Asked for while the second file is reported done, so the check before the third file
            // is the first to see it.
            if (done == 2) source.request_stop();
        }
        std::stop_source source;
    } progress;
    Batch batch(5);
    core::Services services = batch.services();
    services.progress = &progress;
    // The token has to come from the source inside `progress`, or the request made there would not
    // reach the batch.
    services.stop = progress.source.get_token();
    const core::RenameReport report = core::PrefixAll(services, batch.listing, "H_");
    // A stop that was asked for is reported as ECANCELED and shows no dialog, unlike the failures
    // that stop a batch.
    EXPECT_EQ(report.stoppedBy.error(), ECANCELED);
    EXPECT_EQ(report.renamed, 2u);
    EXPECT_TRUE(batch.dialog.texts.empty());
    EXPECT_EQ(batch.listing.Names, (Names{"f02.jpg", "f03.jpg", "f04.jpg", "H_f00.jpg", "H_f01.jpg"}));
    EXPECT_EQ(batch.fs.calls(Call::Flush), 1);
}

}  // namespace flush

// What other programs and the volume do to a batch's files meanwhile, and
// causes that every file of a batch shares.
namespace meanwhile {

using Call = FaultyFileSystem::Call;

// A card through FUSE: neither the no-replace flag nor hard links.
void AsCard(Batch& batch) {
    batch.fs.fail(Call::RenameNoReplace, "", EINVAL);
    batch.fs.fail(Call::Link, "", EPERM);
}

// Writes a file of its own under `name`, as another program would.
void AnotherFileAt(const std::string& path) { std::ofstream(path) << "another program's file"; }

// On a card the last file moved is written out by a flush of its own: a
// failure there keeps the batch from "done", while a file another program
// removed before that flush has nothing of the batch left to write.
TEST(Meanwhile, OnACardTheFlushOfTheLastFileMovedDecidesWhetherTheBatchIsDone) {
    struct Case {
        const char* what;
        std::function<void(Batch&)> atTheFlush;
        bool written;
        Names names;
    };
    const Case cases[] = {
        {"flushed", [](Batch&) {}, true, {"H_f00.jpg", "H_f01.jpg", "H_f02.jpg"}},
        {"the flush fails",
         [](Batch& b) { b.fs.fail(Call::FlushFile, "", EIO); },
         false,
         {"H_f00.jpg", "H_f01.jpg", "H_f02.jpg"}},
        {"the file removed before its flush",
         [](Batch& b) {
             b.fs.inject({.call = Call::FlushFile, .match = "/H_f02.jpg", .before = [&b] {
                              ::unlink((b.dir / "H_f02.jpg").c_str());
                          }});
         },
         true,
         {"H_f00.jpg", "H_f01.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Batch batch(3);
        AsCard(batch);
        c.atTheFlush(batch);
        const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
        EXPECT_EQ(report.renamed, 3u);
        EXPECT_EQ(batch.fs.calls(Call::FlushFile), 1);
        EXPECT_EQ(report.ranThrough(), c.written);
        EXPECT_EQ(batch.dialog.texts, c.written ? Names{} : Names{std::string(core::kNamesNotWritten)});
        EXPECT_EQ(batch.listing.Names, c.names);
    }
}

// A header that puts every new name into a folder on another volume: each
// file would meet the same refusal, so one dialog ends the batch.
TEST(Meanwhile, AHeaderIntoAFolderOnAnotherVolumeStopsAfterOneDialog) {
    Batch batch(4);
    batch.dir.addDir("elsewhere");
    batch.fs.fail(Call::RenameNoReplace, "", EXDEV);
    const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "elsewhere/H_");
    EXPECT_EQ(batch.dialog.texts, Names{"f00.jpg cannot be renamed"});
    EXPECT_EQ(report.stoppedBy.error(), EXDEV);
    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(batch.dir.entries("elsewhere"), Names{});
    EXPECT_EQ(batch.listing.Count(), 4u);
}

// The probe of the volume's names takes the next number where another entry
// already bears "<header>~1", and leaves that entry alone: the volume stores
// the header, the EPERM of each file is its own, and the batch goes on.
TEST(Meanwhile, AProbeNameTakenByAnotherEntryIsPassedOverForTheNext) {
    Batch batch;
    batch.dir.addDir("H_~1");
    batch.list({"f00.jpg", "f01.jpg", "f02.jpg"});
    batch.fs.fail(Call::RenameNoReplace, "", EPERM);
    const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
    EXPECT_EQ(batch.dialog.texts,
              (Names{"f00.jpg cannot be renamed", "f01.jpg cannot be renamed", "f02.jpg cannot be renamed"}));
    EXPECT_FALSE(report.stopped());
    EXPECT_EQ(batch.dir.entries(), (Names{"H_~1", "f00.jpg", "f01.jpg", "f02.jpg"}));
}

// A share that stops answering between the link to the new name and the
// removal of the old one: the dialog says the file is also under its new
// name only where that name holds this very file, not another program's
// file that took the name meanwhile.
TEST(Meanwhile, AFileIsToldAlsoNamedOnlyWhereTheNewNameHoldsIt) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "another file took the new name" : "the new name holds the file");
        Batch batch(2);
        batch.fs.fail(Call::RenameNoReplace, "", EINVAL);
        const std::string newName = batch.dir / "H_f00.jpg";
        if (taken)
            batch.fs.inject({.call = Call::Unlink, .match = "/H_f00.jpg", .error = EIO, .before = [&] {
                                 const std::string other = batch.dir / "other";
                                 AnotherFileAt(other);
                                 ::rename(other.c_str(), newName.c_str());
                             }});
        batch.fs.fail(Call::Unlink, "", EIO);
        const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
        EXPECT_EQ(batch.dialog.texts, Names{taken ? "f00.jpg cannot be renamed"
                                                  : "f00.jpg cannot be renamed, it is now also named H_f00.jpg"});
        EXPECT_EQ(report.renamed, 0u);
        EXPECT_EQ(test::ContentOf(batch.dir / "f00.jpg"), "f00.jpg");
    }
}

// A file whose old name is gone after a failed rename while its new name
// holds another file: the file is lost, not renamed, and the batch stops,
// though the error told is the file's own. So on a card, and where the
// kernel's no-replace flag renames. The file is held open, so that the
// newcomer cannot take its inode number.
TEST(Meanwhile, AFileGoneWhileAnotherTookItsNewNameIsLostNotRenamed) {
    for (const bool card : {true, false}) {
        SCOPED_TRACE(card ? "on a card" : "with the no-replace flag");
        Batch batch(4);
        if (card) AsCard(batch);
        core::UniqueFd held;
        batch.fs.inject({.call = card ? Call::RenamePlain : Call::RenameNoReplace,
                         .match = "/f01.jpg",
                         .error = EBUSY,
                         .before = [&] {
                             held.reset(::open((batch.dir / "f01.jpg").c_str(), O_RDONLY | O_CLOEXEC));
                             ::unlink((batch.dir / "f01.jpg").c_str());
                             AnotherFileAt(batch.dir / "H_f01.jpg");
                         }});
        const core::RenameReport report = core::PrefixAll(batch.services(), batch.listing, "H_");
        ASSERT_TRUE(held);
        EXPECT_EQ(batch.dialog.texts, Names{"f01.jpg is no longer found under its old or new name"});
        EXPECT_EQ(report.stoppedBy.error(), EBUSY);
        EXPECT_EQ(report.renamed, 1u);
        EXPECT_EQ(batch.dir.entries(), (Names{"H_f00.jpg", "H_f01.jpg", "f02.jpg", "f03.jpg"}));
        EXPECT_EQ(test::ContentOf(batch.dir / "H_f01.jpg"), "another program's file");
    }
}

}  // namespace meanwhile

}  // namespace
