// Switching the drive chooser to a slow volume (every metadata call waits
// 2 ms or 20 ms, as on a card in a USB reader), and clicking a large photo
// on such a card (read at 2 MB/s): the window keeps answering the window
// manager's pings, and END ends the program within a second while the card
// is read, however long it takes (a card that stops answering included).
//
// The drive chooser offers the volumes mounted where a desktop mounts
// removable media; the card is mounted on /media there, in a mount
// namespace of the test's own, so the machine's mounts are never touched
// and the card goes with the test.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "testing/e2e_support/private_mounts.h"
#include "testing/e2e_support/screen_text.h"
#include "testing/jpeg_edits.h"
#include "tests/e2e/slow_volume_fixture.h"
#include "ui/platform/texts.h"
#include "ui/platform/volumes.h"

namespace e2e {
namespace {

std::string Text(std::string_view text) { return std::string(text); }

std::string DelayName(const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "ms"; }

// ---- Switching drives -------------------------------------------------------

const std::string kMedia = "/media";
const std::string kCard = kMedia + "/CARD";

// The program starts in the test's scratch directory, on the root's volume;
// the card, with the camera files at its root, is the drive chooser's other
// volume.
class SlowCard : public ProgramOnSlowVolume {
protected:
    void setUpCard(const test::SlowVolumeOptions& options) {
        if (IsSkipped()) return;
        media_ = std::make_unique<TmpfsOver>(kMedia);
        if (!media_->problem().empty()) {
            if (std::getenv("CI") != nullptr) FAIL() << media_->problem();
            GTEST_SKIP() << media_->problem();
        }
        test::SlowVolumeOptions onTheCard = options;
        onTheCard.mountPoint = kCard;
        mountVolume(onTheCard, "");
        if (HasFatalFailure() || IsSkipped()) return;
        startIn();
    }
    void TearDown() override {
        ProgramOnSlowVolume::TearDown();
        media_.reset();  // after the card mounted on it
    }

    // The drive chooser lists the volumes as this process finds them: the
    // program sees the same mounts.
    int cardIndex() {
        const auto volumes = ui::DiscoverVolumes();
        const auto card = std::find_if(volumes.begin(), volumes.end(),
                                       [](const ui::Volume& volume) { return volume.mountPoint == kCard; });
        return card == volumes.end() ? -1 : static_cast<int>(card - volumes.begin());
    }
    // Opens the drive chooser's list and takes the card from it.
    void chooseTheCard() {
        const int index = cardIndex();
        ASSERT_GE(index, 0) << kCard << " is not among the volumes the drive chooser offers";
        program_->click("DriveComboBox1");
        program_->key("Home");
        for (int i = 0; i < index; ++i) program_->key("Down");
        program_->key("Return");
    }
    bool cardOpened() { return statusSays(Text(ui::texts::kChooseDirectory)); }
    std::string fileCount() { return ReadLineOfText(program_->grab(program_->controlRect("Edit2"))); }

    std::unique_ptr<TmpfsOver> media_;
};

class SlowCardAtDelay : public SlowCard, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SlowCard::SetUp();
        setUpCard({.delay = std::chrono::milliseconds(GetParam())});
    }
};

TEST_P(SlowCardAtDelay, SwitchingToItLeavesNoPingUnansweredFor100ms) {
    chooseTheCard();
    if (HasFatalFailure()) return;
    const auto slowest = slowestPingUntil([&] { return cardOpened(); });
    ASSERT_TRUE(slowest) << "a ping went unanswered for 5 s";
    EXPECT_TRUE(cardOpened()) << "the status line says \"" << lastStatus_ << "\"";
    EXPECT_FALSE(program_->dialogShown());
    EXPECT_EQ(fileCount(), std::to_string(kFiles));
    EXPECT_LE(slowest->count(), 100);
}

INSTANTIATE_TEST_SUITE_P(Delays, SlowCardAtDelay, testing::Values(2, 20), DelayName);

// A card that stops answering once chosen: its directory is never read.
class FrozenCard : public SlowCard {
protected:
    void SetUp() override {
        SlowCard::SetUp();
        setUpCard({.delay = std::chrono::milliseconds(1)});
    }
};

TEST_F(FrozenCard, EndWhileItIsReadEndsTheProgramWithinASecond) {
    volume_->freeze();
    chooseTheCard();
    if (HasFatalFailure()) return;
    expectTheWindowToAnswer();
    program_->click("ButtonEXIT");
    expectTheProgramToEndWithinASecond();
}

// ---- A large photo ----------------------------------------------------------

const std::string kFolder = "DCIM";
const std::string kPhoto = "DSC_0001.JPG";  // the first in the file list
const QSize kPhotoSize{6000, 4000};

// A 6000 x 4000 photo of red grain, some 7 MB as a camera writes it,
// with a blue 160 x 107 Exif thumbnail, so that the screen tells the
// stand-in from the picture.
QByteArray Photo() {
    static const QByteArray photo = [] {
        QImage picture(kPhotoSize, QImage::Format_RGB32);
        std::minstd_rand random(23);
        std::uniform_int_distribution<int> grain(-12, 12);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const int g = grain(random);
                line[x] = qRgb(200 + g, 30 + g, 30 + g);
            }
        }
        QImage thumbnail(160, 107, QImage::Format_RGB32);
        thumbnail.fill(Qt::blue);
        const auto encode = [](const QImage& image) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            image.save(&buffer, "JPG", 90);
            return bytes;
        };
        return test::WithExifThumbnail(encode(picture), encode(thumbnail));
    }();
    return photo;
}

int Count(const QImage& image, const std::function<bool(QColor)>& of) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += of(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// The program is at the root of a card whose folder kFolder holds the photo
// among the camera files, and has opened that folder.
class LargePhoto : public ProgramOnSlowVolume, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ProgramOnSlowVolume::SetUp();
        mountVolume({.delay = std::chrono::milliseconds(GetParam()), .readBytesPerSecond = 2'000'000}, kFolder);
        if (HasFatalFailure() || IsSkipped()) return;
        const QByteArray photo = Photo();
        std::ofstream(volume_->backing() + "/" + kFolder + "/" + kPhoto, std::ios::binary)
            .write(photo.constData(), photo.size());
        startIn(volume_->path());
        if (HasFatalFailure()) return;
        program_->key("End");  // the directory list's last entry: kFolder
        program_->key("Return");
        ASSERT_TRUE(waitForStatus(Text(ui::texts::kPressFileHeader), 30s))
            << "the status line says \"" << lastStatus_ << "\"";
    }

    void clickThePhoto() { program_->click(program_->listRow("FileListBox1", 0)); }
    // Most of the preview box (at least 100 x 60 of the 3:2 picture) is of
    // the colour.
    bool previewShows(const std::function<bool(QColor)>& colour) {
        return Count(program_->grab(program_->controlRect("Image3")), colour) > 100 * 60;
    }
    bool standInShown() {
        return previewShows([](QColor c) { return c.blue() > 160 && c.red() < 90 && c.green() < 90; });
    }
    bool photoShown() {
        return previewShows([](QColor c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; });
    }
};

TEST_P(LargePhoto, ClickingItLeavesNoPingUnansweredFor100ms) {
    clickThePhoto();
    const auto slowest = slowestPingUntil([&] { return photoShown(); });
    ASSERT_TRUE(slowest) << "a ping went unanswered for 5 s";
    EXPECT_TRUE(photoShown()) << "the photo was not shown";
    EXPECT_LE(slowest->count(), 100);
}

TEST_P(LargePhoto, EndWhileItLoadsEndsTheProgramWithinASecond) {
    clickThePhoto();
    ASSERT_TRUE(WaitUntil([&] { return standInShown(); }, 10s)) << "the photo's thumbnail was not shown";
    ASSERT_FALSE(photoShown()) << "the photo was read before END could be pressed during its load";
    program_->click("ButtonEXIT");
    expectTheProgramToEndWithinASecond();
}

INSTANTIATE_TEST_SUITE_P(Delays, LargePhoto, testing::Values(2, 20), DelayName);

}  // namespace
}  // namespace e2e
