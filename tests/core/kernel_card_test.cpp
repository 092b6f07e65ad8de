// Camera cards on the kernel's own vfat and exfat, as a desktop mounts an SD
// card: these cases run inside a kernel of their own (testing/uml), on FAT12,
// FAT16 and FAT32 images whose directory clusters hold 16 entries each, and
// on exFAT images with clusters of 512 bytes (16 entries), 4 KiB (the size
// cards of up to 256 MB are made with) and 128 KiB (that of SDXC cards).
// Every operation is followed by a look at every name and byte and by fsck.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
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

struct Card {
    VolumeKind kind;
    int clusterBytes = 0;  // exFAT's; FAT's clusters are of one sector
    // The image's size: the smallest FAT image of its kind with clusters of
    // one sector; on exFAT, room for a cluster for each file of the cases.
    int megabytes = 0;
};

// Directory sizes around the clusters' boundaries. On FAT, with "." and
// "..", 14 files fill a sub-directory's first cluster, and each new name of
// the steps takes three entries or more. On exFAT each file takes three
// entries of 32 bytes, and four or more under the longer names.
constexpr int kFatSizes[] = {1, 15, 16, 17, 30, 31, 32, 33, 62, 63, 64, 65, 80};
constexpr int kExFatSizes[] = {1, 17, 64, 200};

class KernelCardTest : public testing::TestWithParam<Card> {
protected:
    static std::vector<int> Sizes() {
        if (GetParam().kind == VolumeKind::ExFat) return {std::begin(kExFatSizes), std::end(kExFatSizes)};
        return {std::begin(kFatSizes), std::end(kFatSizes)};
    }
    std::unique_ptr<MountedVolume> card() {
        auto volume = std::make_unique<MountedVolume>(GetParam().kind, scratch.path(), GetParam().megabytes,
                                                      Driver::Kernel, GetParam().clusterBytes);
        EXPECT_TRUE(volume->mounted() || !volume->unavailable().empty()) << volume->problem();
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
    for (const int size : Sizes()) {
        SCOPED_TRACE(std::to_string(size) + " files in the root");
        const std::unique_ptr<MountedVolume> volume = card();
        if (!volume->unavailable().empty()) GTEST_SKIP() << volume->unavailable();
        ASSERT_TRUE(volume->mounted());
        test::CameraFiles files(volume->path(), size, 1);
        for (const test::CardStep& step : test::CardSteps()) test::RunCardStep(fs, step, files);
        EXPECT_EQ(volume->checkAndMountAgain(), "");
    }
}

// A camera's folders, one for each size, on one card.
TEST_P(KernelCardTest, EveryStepInCameraFoldersKeepsEveryFileAndTheVolumeSound) {
    const std::unique_ptr<MountedVolume> volume = card();
    if (!volume->unavailable().empty()) GTEST_SKIP() << volume->unavailable();
    ASSERT_TRUE(volume->mounted());
    std::vector<test::CameraFiles> folders;
    for (const int size : Sizes()) {
        const std::string folder = volume->path() + "/DCIM/" + std::to_string(100 + folders.size()) + "KERNEL";
        std::filesystem::create_directories(folder);
        folders.emplace_back(folder, size, 1);
    }
    for (const test::CardStep& step : test::CardSteps()) {
        for (test::CameraFiles& files : folders) test::RunCardStep(fs, step, files);
        EXPECT_EQ(volume->checkAndMountAgain(), "") << step.what;
    }
}

// A change of letter case beyond ASCII, "Été" to "été": exFAT folds the
// letter case of every script and finds the new name to be the file itself;
// vfat finds it free, but refuses it, as its short 8.3 alias would be the old
// name's.
TEST_P(KernelCardTest, AnAmendThatChangesTheCaseOfAnAccentedLetterRenamesEveryFile) {
    const std::unique_ptr<MountedVolume> volume = card();
    if (!volume->unavailable().empty()) GTEST_SKIP() << volume->unavailable();
    ASSERT_TRUE(volume->mounted());
    const std::string folder = volume->path() + "/DCIM/100CASE_";
    std::filesystem::create_directories(folder);
    const std::string capital = "\u00C9t\u00E9";  // Été
    const std::string small = "\u00E9t\u00E9";    // été
    std::map<std::string, std::string> expected;  // new name -> bytes
    Names amended;
    for (const std::string number : {"1001", "1002", "1003"}) {
        amended.push_back(small + "_" + number + ".JPG");
        expected[amended.back()] = test::WriteRandomFile(folder + "/" + capital + "_" + number + ".JPG", 3000);
    }
    core::DirectoryListing list;
    ASSERT_TRUE(test::ReadInto(fs, folder, list).ok());
    RecordingDialog dialog;
    const core::RenameReport report = core::ReplaceFirstInAll({fs, dialog}, list, capital, small);
    EXPECT_EQ(report.renamed, expected.size());
    EXPECT_EQ(dialog.texts, Names{});
    EXPECT_EQ(test::EntriesOf(folder), amended);
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(test::ContentOf(folder + "/" + name) == bytes) << name;
    list = {};
    EXPECT_EQ(volume->checkAndMountAgain(), "");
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

// The cards whose folder fills its last cluster with few files, on which
// the full card below is cheap to make.
class KernelFullCardTest : public KernelCardTest {};

// A full card: the new, longer names need directory entries that the
// folder's last cluster runs out of, and no cluster is free. The batch
// stops at the first file that cannot be renamed, with one dialog, and
// every file is under one name.
TEST_P(KernelFullCardTest, AHeaderOnAFullCardStopsAfterOneDialogAndLosesNoFile) {
    const std::unique_ptr<MountedVolume> volume = card();
    if (!volume->unavailable().empty()) GTEST_SKIP() << volume->unavailable();
    ASSERT_TRUE(volume->mounted());
    const std::string folder = volume->path() + "/DCIM/100FULL_";
    std::filesystem::create_directories(folder);
    // On FAT, past a cluster of 16 entries; on exFAT, files of three entries
    // each that leave fewer than 9 of the cluster free, so that the first
    // new name (five entries) fits and the second needs a cluster.
    const int count = GetParam().kind == VolumeKind::ExFat ? GetParam().clusterBytes / 32 / 3 - 2 : 17;
    test::CameraFiles files(folder, count, 1);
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
    if (!volume->unavailable().empty()) GTEST_SKIP() << volume->unavailable();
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

void PrintTo(const Card& card, std::ostream* out) {
    *out << test::NameOf(card.kind);
    if (card.clusterBytes != 0) *out << " with clusters of " << card.clusterBytes << " bytes";
}

std::string CardName(const testing::TestParamInfo<Card>& info) {
    std::string name = test::NameOf(info.param.kind);
    if (info.param.clusterBytes != 0) name += "_" + std::to_string(info.param.clusterBytes) + "B";
    return name;
}

constexpr Card kFat12{.kind = VolumeKind::Fat12, .megabytes = 2};
constexpr Card kFat16{.kind = VolumeKind::Fat16, .megabytes = 8};
constexpr Card kFat32{.kind = VolumeKind::Fat, .megabytes = 40};
constexpr Card kExFat512{.kind = VolumeKind::ExFat, .clusterBytes = 512, .megabytes = 8};
constexpr Card kExFat4K{.kind = VolumeKind::ExFat, .clusterBytes = 4096, .megabytes = 16};
constexpr Card kExFat128K{.kind = VolumeKind::ExFat, .clusterBytes = 128 * 1024, .megabytes = 64};

INSTANTIATE_TEST_SUITE_P(Vfat, KernelCardTest, testing::Values(kFat12, kFat16, kFat32), CardName);
INSTANTIATE_TEST_SUITE_P(ExFat, KernelCardTest, testing::Values(kExFat512, kExFat4K, kExFat128K), CardName);
INSTANTIATE_TEST_SUITE_P(Vfat, KernelFullCardTest, testing::Values(kFat12, kFat16, kFat32), CardName);
INSTANTIATE_TEST_SUITE_P(ExFat, KernelFullCardTest, testing::Values(kExFat512, kExFat4K), CardName);

}  // namespace
