// The window on a camera card: a small FAT16 card mounted through fusefat,
// where a rename can neither refuse to replace nor go through a hard link,
// or, inside a kernel of the tests' own (testing/uml), with the kernel's
// vfat, as a desktop mounts it.
// And what the window says when the new names could not be flushed to the
// volume.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/directory_listing.h"
#include "testing/mounted_volume.h"
#include "testing/uml/kernel_runner.h"
#include "tests/core/test_support.h"
#include "tests/ui/form_fixture.h"

namespace {

using test::FormTest;
using test::Message;
namespace texts = ui::texts;

class FatCard : public FormTest {
protected:
    void SetUp() override {
        parent = test::FreshDirectory("fat16-card");
        const test::Driver driver = test::uml::InsideKernel() ? test::Driver::KernelVfat : test::Driver::Fuse;
        card = std::make_unique<test::MountedVolume>(test::VolumeKind::Fat16, parent, 16, driver);
        if (!card->unavailable().empty()) GTEST_SKIP() << card->unavailable();
        ASSERT_TRUE(card->mounted()) << card->problem();
    }
    void TearDown() override {
        card.reset();
        std::filesystem::remove_all(parent);
    }
    std::string parent;
    std::unique_ptr<test::MountedVolume> card;
};

// 64 pictures in the camera's folder: every one gets the header and keeps
// its bytes, the window says done, and the card is sound after.
TEST_F(FatCard, AHeaderRunRenamesEveryPictureAndKeepsItsBytes) {
    const std::string folder = card->path() + "/DCIM/100CANON";
    std::filesystem::create_directories(folder);
    std::map<std::string, std::string> expected;  // new name -> the bytes it must hold
    for (int i = 1; i <= 64; ++i) {
        const std::string name = "IMG_" + std::to_string(1000 + i) + ".JPG";
        expected["May01_" + name] = test::WriteRandomFile(folder + "/" + name, 3000 + 41 * i);
    }
    openForm(folder);
    click("ButtonFILEHEADER");
    type("MaskEdit1", "May01_");
    pressKey(Qt::Key_Return);
    click("ButtonSTARTRENAME");

    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(status(), texts::Status(texts::kHeaderDone));
    std::map<std::string, std::string> found;
    for (const std::string& name : test::EntriesOf(folder)) found[name] = test::ContentOf(folder + "/" + name);
    EXPECT_TRUE(found == expected) << "the pictures differ from what they were, or kept their names";

    // A window opened elsewhere in its place lets go of the card.
    openForm(volumeA());
    ASSERT_EQ(::chdir(parent.c_str()), 0);
    EXPECT_EQ(card->unmountAndCheck(), "");
}

// A flush that fails is told, and the status does not say done, though the
// files have their new names.
class UnflushedNames : public FormTest {
protected:
    void SetUp() override {
        makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG"});
        fs.fail(test::FaultyFileSystem::Call::Flush, "", EIO);
        openForm(pics, nullptr, &fs);
    }
    const std::string pics = volumeA() + "/pics";
    test::FaultyFileSystem fs;
};

TEST_F(UnflushedNames, AHeaderRunSaysStopped) {
    click("ButtonFILEHEADER");
    type("MaskEdit1", "May01_");
    pressKey(Qt::Key_Return);
    click("ButtonSTARTRENAME");
    EXPECT_EQ(dialogs.shown, std::vector{Message(core::kNamesNotWritten.data())});
    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
    EXPECT_EQ(status(), texts::Status(texts::kHeaderStopped));
}

TEST_F(UnflushedNames, ASingleRenameSaysFailed) {
    clickFile("IMG_0001.JPG");
    type("MaskEdit2", "beach");
    pressKey(Qt::Key_Return);
    click("ButtonCONFIRMCHANGE");
    EXPECT_EQ(dialogs.shown, std::vector{Message(core::kNamesNotWritten.data())});
    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"IMG_0002.JPG", "beach.JPG"}));
    EXPECT_EQ(status(), texts::Status(texts::kRenameFailed));
}

}  // namespace
