// Whole batches on camera cards of each kind, mounted through FUSE: small
// FAT12 and FAT16 cards, FAT32 and exFAT. Where this machine cannot mount
// such a volume the tests are skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/batch_rename.h"
#include "testing/mounted_volume.h"
#include "tests/core/test_support.h"

namespace {

using test::MountedVolume;
using test::RecordingDialog;
using test::VolumeKind;
using Names = std::vector<std::string>;

core::FileSystem& fs = core::SystemFileSystem();

// Whole batches on a card of each kind, small FAT12 and FAT16 cards among
// them, in a directory of the card's root and in a camera's DCIM folder:
// every file renamed with its bytes intact, and the volume sound after.
class CardBatchTest : public testing::TestWithParam<VolumeKind> {
protected:
    using Batch = std::function<core::RenameReport(core::Services, core::DirectoryListing&)>;

    // Runs `batch` over directories of 20, 30, 47 and 64 camera files of
    // random bytes; each file must end up under `newName` of its old name.
    void renameEveryFile(const Batch& batch, const std::function<std::string(const std::string&)>& newName) {
        test::ScratchDir scratch;
        MountedVolume card(GetParam(), scratch.path(), 16);
        if (!card.unavailable().empty()) GTEST_SKIP() << card.unavailable();
        ASSERT_TRUE(card.mounted()) << card.problem();
        for (const int count : {20, 30, 47, 64}) {
            // A directory of the card's root, or a camera's folder in DCIM.
            const std::string where =
                count % 2 == 0 ? card.freshDirectory() : card.path() + "/DCIM/" + std::to_string(100 + count) + "CANON";
            SCOPED_TRACE(where + ", " + std::to_string(count) + " files");
            std::filesystem::create_directories(where);
            test::CameraFiles files(where, count);
            core::DirectoryListing list;
            ASSERT_TRUE(test::ReadInto(fs, where, list).ok());
            RecordingDialog dialog;
            const core::RenameReport report = batch({fs, dialog}, list);
            EXPECT_EQ(report.renamed, static_cast<std::size_t>(count));
            EXPECT_TRUE(dialog.texts.empty()) << dialog.texts.front();
            files.renamed(newName);
            EXPECT_TRUE(files.intact()) << "the files differ from what they were, or kept their names";
        }
        ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
        EXPECT_EQ(card.unmountAndCheck(), "");
    }
};

TEST_P(CardBatchTest, AHeaderRenamesEveryFileAndKeepsItsBytes) {
    renameEveryFile(
        [](core::Services services, core::DirectoryListing& list) { return core::PrefixAll(services, list, "H_"); },
        [](const std::string& name) { return "H_" + name; });
}

TEST_P(CardBatchTest, ALongerWordRenamesEveryFileAndKeepsItsBytes) {
    renameEveryFile(
        [](core::Services services, core::DirectoryListing& list) {
            return core::ReplaceFirstInAll(services, list, "IMG", "HOLIDAY");
        },
        [](const std::string& name) { return core::ReplaceFirst(name, "IMG", "HOLIDAY"); });
}

// A change of letter case only, on FAT16 cards through fusefat, in
// directories whose entries end at the boundary of a directory block (30,
// 31, 62 and 63 files, in the root and in a camera's folder): every file
// keeps its bytes under its new name and the volume is sound after.
TEST(CaseOnlyOnFat16, EveryFileKeepsItsBytesAtTheBoundariesOfADirectoryBlock) {
    for (const int count : {30, 31, 62, 63}) {
        test::ScratchDir scratch;
        MountedVolume card(VolumeKind::Fat16, scratch.path(), 16);
        if (!card.unavailable().empty()) GTEST_SKIP() << card.unavailable();
        ASSERT_TRUE(card.mounted()) << card.problem();
        for (const std::string& where : {card.path(), card.path() + "/DCIM/100CANON"}) {
            SCOPED_TRACE(where + ", " + std::to_string(count) + " files");
            std::filesystem::create_directories(where);
            std::map<std::string, std::string> expected;  // new name -> the bytes it must hold
            for (int i = 1; i <= count; ++i) {
                const std::string name = "IMG_" + std::to_string(1000 + i) + ".JPG";
                expected[core::ReplaceFirst(name, "IMG", "img")] = test::WriteRandomFile(where + "/" + name, 100 + i);
            }
            core::DirectoryListing list;
            ASSERT_TRUE(test::ReadInto(fs, where, list).ok());
            RecordingDialog dialog;
            const core::RenameReport report = core::ReplaceFirstInAll({fs, dialog}, list, "IMG", "img");
            EXPECT_EQ(report.renamed, static_cast<std::size_t>(count));
            EXPECT_EQ(dialog.texts, Names{});
            std::map<std::string, std::string> found;
            for (const std::string& name : test::EntriesOf(where))
                if (name != "DCIM") found[name] = test::ContentOf(where + "/" + name);
            EXPECT_TRUE(found == expected) << "the files differ from what they were, or kept their names";
        }
        ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
        EXPECT_EQ(card.unmountAndCheck(), "") << count << " files";
    }
}

// A batch that says "done" has its new names on the card, even where the
// driver ends at once after it (a crash, a reader pulled from a running
// system): fusefat holds the directory entries of a FAT16 card until a file
// is flushed.
TEST_P(CardBatchTest, ADoneBatchIsOnTheCardWhenTheDriverEndsAfterIt) {
    test::ScratchDir scratch;
    MountedVolume card(GetParam(), scratch.path(), 16);
    if (!card.unavailable().empty()) GTEST_SKIP() << card.unavailable();
    ASSERT_TRUE(card.mounted()) << card.problem();
    const std::string where = card.path() + "/DCIM/100CANON";
    std::filesystem::create_directories(where);
    std::map<std::string, std::string> expected;  // new name -> the bytes it must hold
    for (int i = 1001; i <= 1060; ++i) {
        const std::string name = "IMG_" + std::to_string(i) + ".JPG";
        expected["May01_" + name] = test::WriteRandomFile(where + "/" + name, 2000);
    }
    ::sync();  // the files themselves are on the card before the batch
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(fs, where, list).ok());
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({fs, dialog}, list, "May01_");
    ASSERT_EQ(report.renamed, expected.size());
    ASSERT_TRUE(report.flushed.ok());
    list = {};  // the listing holds the directory open
    ASSERT_TRUE(card.crashAndRemount()) << card.problem();
    std::map<std::string, std::string> found;
    for (const std::string& name : test::EntriesOf(where)) found[name] = test::ContentOf(where + "/" + name);
    EXPECT_TRUE(found == expected) << found.size() << " files found";
    ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
    EXPECT_EQ(card.unmountAndCheck(), "");
}

// A full FAT card through fusefat, whose driver takes a file's old entry
// out before it finds that the directory cannot grow, and loses the file.
// With no free cluster the batch stops before any rename; with a little
// room, it loses at most one file and stops after it, with a dialog that
// says so. In the card's root and in a camera's folder.
class FullCardTest : public testing::TestWithParam<VolumeKind> {
protected:
    // Fills the card, leaving about `room` bytes free, with files in a
    // directory of their own.
    static void Fill(const std::string& card, std::size_t room) {
        const std::string filler = card + "/filler";
        ::mkdir(filler.c_str(), 0755);
        const std::string spare = filler + "/spare";
        if (room > 0) test::WriteRandomFile(spare, room);
        const int fd = ::open((filler + "/fill").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(65536, '\0');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
        if (room > 0) ::unlink(spare.c_str());
    }
};

TEST_P(FullCardTest, ABatchLosesAtMostOneFileAndStopsAfterIt) {
    const std::string header = std::string(60, 'h') + "_";  // a name of many directory slots
    for (const bool dcim : {false, true}) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(dcim ? "DCIM, " : "root, ") + std::to_string(room) + " bytes free");
            test::ScratchDir scratch;
            MountedVolume card(GetParam(), scratch.path(), 16);
            if (!card.unavailable().empty()) GTEST_SKIP() << card.unavailable();
            ASSERT_TRUE(card.mounted()) << card.problem();
            const std::string where = dcim ? card.path() + "/DCIM/100CANON" : card.path();
            std::filesystem::create_directories(where);
            std::map<std::string, std::string> bytes;  // old name -> its bytes
            for (int i = 1001; i <= 1050; ++i) {
                const std::string name = "IMG_" + std::to_string(i) + ".JPG";
                bytes[name] = test::WriteRandomFile(where + "/" + name, 3000);
            }
            Fill(card.path(), room);
            core::DirectoryListing list;
            ASSERT_TRUE(test::ReadInto(fs, where, list).ok());
            RecordingDialog dialog;
            const core::RenameReport report = core::PrefixAll({fs, dialog}, list, header);

            std::size_t kept = 0;
            std::string lost;
            for (const auto& [name, content] : bytes) {
                if (test::ContentOf(where + "/" + name) == content ||
                    test::ContentOf(where + "/" + header + name) == content)
                    ++kept;
                else
                    lost = name;
            }
            EXPECT_GE(kept, bytes.size() - 1) << "files lost";
            if (!lost.empty()) {
                EXPECT_TRUE(report.stopped());
                EXPECT_EQ(dialog.texts, Names{lost + " is no longer found under its old or new name"});
            } else if (room == 0) {
                // FAT16 tells that it is full; fusefat's FAT32 does not tell
                // its free space, and refuses the probe.
                EXPECT_TRUE(report.stopped());
                EXPECT_EQ(report.renamed, 0u);
                EXPECT_EQ(dialog.texts, Names{"IMG_1001.JPG cannot be renamed"});
            } else {
                EXPECT_LE(dialog.texts.size(), 1u);
            }
            ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, FullCardTest, testing::Values(VolumeKind::Fat16, VolumeKind::Fat),
                         [](const auto& info) { return std::string(test::NameOf(info.param)); });

INSTANTIATE_TEST_SUITE_P(Cards, CardBatchTest,
                         testing::Values(VolumeKind::Fat12, VolumeKind::Fat16, VolumeKind::Fat, VolumeKind::ExFat),
                         [](const auto& info) { return std::string(test::NameOf(info.param)); });

}  // namespace
