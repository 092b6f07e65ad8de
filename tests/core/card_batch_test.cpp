// Whole batches on camera cards of each kind, mounted through FUSE: small
// FAT12 and FAT16 cards, FAT32 and exFAT. Where this machine cannot mount
// such a volume the tests are skipped.

#include <gtest/gtest.h>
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

INSTANTIATE_TEST_SUITE_P(Cards, CardBatchTest,
                         testing::Values(VolumeKind::Fat12, VolumeKind::Fat16, VolumeKind::Fat, VolumeKind::ExFat),
                         [](const auto& info) { return std::string(test::NameOf(info.param)); });

}  // namespace
