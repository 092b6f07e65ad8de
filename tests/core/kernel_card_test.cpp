// Camera cards on the kernel's own vfat, as a desktop mounts an SD card:
// these cases run inside a kernel of their own (testing/uml), on FAT12, FAT16
// and FAT32 images whose directory clusters hold 16 entries each. Every
// operation is followed by a look at every name and byte and by fsck.fat.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/batch_rename.h"
#include "testing/mounted_volume.h"
#include "testing/scratch.h"
#include "tests/core/test_support.h"

namespace {

using test::Driver;
using test::MountedVolume;
using test::RecordingDialog;
using test::VolumeKind;
using Names = std::vector<std::string>;

core::FileSystem& fs = core::SystemFileSystem();

// Directory sizes around the clusters' boundaries: with "." and "..", 14
// files fill a sub-directory's first cluster, and each new name of the
// steps takes three entries or more.
constexpr int kSizes[] = {1, 15, 16, 17, 30, 31, 32, 33, 62, 63, 64, 65, 80};

class KernelCardTest : public testing::TestWithParam<VolumeKind> {
protected:
    // The smallest image of each kind with clusters of one sector.
    static int Megabytes(VolumeKind kind) { return kind == VolumeKind::Fat12 ? 2 : kind == VolumeKind::Fat16 ? 8 : 40; }
    std::unique_ptr<MountedVolume> card() {
        auto volume =
            std::make_unique<MountedVolume>(GetParam(), scratch.path(), Megabytes(GetParam()), Driver::KernelVfat);
        EXPECT_TRUE(volume->mounted()) << volume->problem();
        return volume;
    }

    // The cards are unmounted from their parent, which goes with the test.
    void TearDown() override { (void)::chdir(test::TemporaryRoot().c_str()); }

    test::ScratchDir scratch;
};

// The root directory, fixed in size on FAT12 and FAT16 and a chain of
// clusters on FAT32: a fresh card for each size, checked by fsck.fat after
// the last step (each check costs a program started in the kernel, and a
// damaged volume stays damaged through the steps after).
TEST_P(KernelCardTest, EveryStepInTheRootKeepsEveryFileAndTheVolumeSound) {
    for (const int size : kSizes) {
        SCOPED_TRACE(std::to_string(size) + " files in the root");
        const std::unique_ptr<MountedVolume> volume = card();
        ASSERT_TRUE(volume->mounted());
        test::CameraFiles files(volume->path(), size, 1);
        for (const test::CardStep& step : test::CardSteps()) test::RunCardStep(fs, step, files);
        EXPECT_EQ(volume->checkAndMountAgain(), "");
    }
}

// A camera's folders, one for each size, on one card.
TEST_P(KernelCardTest, EveryStepInCameraFoldersKeepsEveryFileAndTheVolumeSound) {
    const std::unique_ptr<MountedVolume> volume = card();
    ASSERT_TRUE(volume->mounted());
    std::vector<test::CameraFiles> folders;
    for (const int size : kSizes) {
        const std::string folder = volume->path() + "/DCIM/" + std::to_string(100 + folders.size()) + "KERNEL";
        std::filesystem::create_directories(folder);
        folders.emplace_back(folder, size, 1);
    }
    for (const test::CardStep& step : test::CardSteps()) {
        for (test::CameraFiles& files : folders) test::RunCardStep(fs, step, files);
        EXPECT_EQ(volume->checkAndMountAgain(), "") << step.what;
    }
}

// Fills the volume of `path` with one file, to the last free byte.
void Fill(const std::string& path) {
    const int file = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    const std::string chunk(64 * 1024, 'f');
    for (std::size_t size = chunk.size(); size > 0; size /= 2)
        while (::write(file, chunk.data(), size) == static_cast<ssize_t>(size)) {
        }
    ::fsync(file);
    ::close(file);
}

// A full card: the new, longer names need directory entries that the
// folder's last cluster runs out of, and no cluster is free. The batch
// stops at the first file that cannot be renamed, with one dialog, and
// every file is under one name.
TEST_P(KernelCardTest, AHeaderOnAFullCardStopsAfterOneDialogAndLosesNoFile) {
    const std::unique_ptr<MountedVolume> volume = card();
    ASSERT_TRUE(volume->mounted());
    const std::string folder = volume->path() + "/DCIM/100FULL_";
    std::filesystem::create_directories(folder);
    test::CameraFiles files(folder, 17, 1);
    Fill(volume->path());
    const std::string header = "A longer header for the card_";
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(fs, folder, list).ok());
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({fs, dialog}, list, header);
    EXPECT_EQ(report.stoppedBy.error(), ENOSPC);
    ASSERT_EQ(dialog.texts.size(), 1u);
    std::size_t renamed = 0;
    EXPECT_TRUE(files.intactUnderOldOrNewName([&](const std::string& name) { return header + name; }, renamed));
    EXPECT_EQ(renamed, report.renamed);
    EXPECT_EQ(dialog.texts.front(), "IMG_" + std::to_string(1001 + renamed) + ".JPG cannot be renamed");
    list = {};
    EXPECT_EQ(volume->checkAndMountAgain(), "");
}

// A write-protected card: the first failure tells that every file would
// fail; nothing changes on the card.
TEST_P(KernelCardTest, AHeaderOnACardRemountedReadOnlyGivesOneDialog) {
    const std::unique_ptr<MountedVolume> volume = card();
    ASSERT_TRUE(volume->mounted());
    const std::string folder = volume->path() + "/DCIM/100READ_";
    std::filesystem::create_directories(folder);
    test::CameraFiles files(folder, 50, 1);
    ASSERT_TRUE(volume->remountReadOnly()) << volume->problem();
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(fs, folder, list).ok());
    RecordingDialog dialog;
    const core::RenameReport report = core::PrefixAll({fs, dialog}, list, "May01_");
    EXPECT_EQ(report.renamed, 0u);
    EXPECT_EQ(report.stoppedBy.error(), EROFS);
    EXPECT_EQ(dialog.texts, Names{"IMG_1001.JPG cannot be renamed"});
    EXPECT_TRUE(files.intact());
    list = {};
    EXPECT_EQ(volume->checkAndMountAgain(), "");
}

INSTANTIATE_TEST_SUITE_P(Vfat, KernelCardTest, testing::Values(VolumeKind::Fat12, VolumeKind::Fat16, VolumeKind::Fat),
                         [](const auto& info) { return std::string(test::NameOf(info.param)); });

}  // namespace
