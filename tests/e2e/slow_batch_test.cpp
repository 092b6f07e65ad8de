// A header batch over a few hundred pictures on a slow volume (every
// metadata call waits, and the no-replace rename flag is refused as NFS
// refuses it, so each file is renamed by a link and an unlink): the window
// stays alive meanwhile (it answers the window manager's pings and paints
// itself again when uncovered), Esc, END, the close button, SIGTERM and
// SIGINT stop the batch after the file in hand, and input given during the
// batch is not replayed after it. Whatever stops it, no file is lost,
// doubled or left half renamed. The built program on Xvfb with openbox; the status line is
// read by OCR, the files are looked at on the volume's backing directory.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "testing/e2e_support/screen_text.h"
#include "testing/e2e_support/window_manager_messages.h"
#include "testing/slow_volume/slow_volume.h"
#include "tests/e2e/pictures_fixture.h"
#include "ui/platform/texts.h"

namespace e2e {
namespace {

// A card behind a network share: each file takes some twenty calls of 2 ms
// (about 50 ms), so that the batch lasts about ten seconds and a file is
// long beside the time the window takes to handle a key.
constexpr int kFiles = 200;
const test::SlowVolumeOptions kSlowShare{.delay = std::chrono::milliseconds(2), .refuseNoReplace = true};
const std::string kHeader = "N1_";

// A colour the program never paints.
const QColor kCoverColour(255, 0, 255);

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// What a picture was before the batch, found by its inode afterwards.
struct Original {
    std::string name;
    std::string content;
};
using Originals = std::map<ino_t, Original>;

Originals Inspect(const std::string& directory) {
    Originals files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        files[st.st_ino] = {entry.path().filename().string(), ReadAll(entry.path().string())};
    }
    return files;
}

// What is wrong in `directory` after a batch that may have stopped half
// way: every picture must be there exactly once, under its old name or its
// new one, with its content; nothing else may be. One line per fault.
std::string Damage(const Originals& before, const std::string& directory) {
    std::ostringstream damage;
    std::map<ino_t, std::vector<std::string>> namesOf;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        const auto original = before.find(st.st_ino);
        if (original == before.end()) {
            damage << name << ": no file of those before the batch\n";
            continue;
        }
        namesOf[st.st_ino].push_back(name);
        if (st.st_nlink != 1) damage << name << ": " << st.st_nlink << " links\n";
        if (name != original->second.name && name != kHeader + original->second.name)
            damage << name << ": holds " << original->second.name << "\n";
        if (ReadAll(entry.path().string()) != original->second.content) damage << name << ": content changed\n";
    }
    for (const auto& [inode, original] : before) {
        const std::vector<std::string>& names = namesOf[inode];
        if (names.empty()) damage << original.name << ": lost\n";
        if (names.size() > 1)
            damage << original.name << ": doubled, under " << names.front() << " and " << names.back() << "\n";
    }
    return damage.str();
}

// One small JPEG, so that a click on a file has a picture to preview.
std::string JpegBytes() {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes.toStdString();
}

int CountOf(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

bool IsPlain(const QImage& image) {
    return !image.isNull() && CountOf(image, image.pixelColor(0, 0)) == image.width() * image.height();
}

// Every test runs the program afresh on a slow volume of its own, holding
// kFiles pictures, for a header batch over them.
class SlowBatch : public ProgramInPictures {
protected:
    void SetUp() override {
        RunAheadOfOtherWork();  // the pings time the program, not the machine
        ProgramInPictures::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(TextRecognitionAvailable()) << "tesseract is not installed: the status line cannot be read";
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        volume_ = std::make_unique<test::SlowVolume>(test::FreshDirectory(name + "-volume"), kSlowShare);
        if (!volume_->unavailable().empty()) GTEST_SKIP() << volume_->unavailable();
        ASSERT_TRUE(volume_->mounted()) << volume_->problem();
        pictures_ = volume_->path();
        // Written past the delay; each picture's content is its own.
        const std::string jpeg = JpegBytes();
        char file[16];
        for (int i = 1; i <= kFiles; ++i) {
            std::snprintf(file, sizeof file, "IMG_%04d.JPG", i);
            std::ofstream(volume_->backing() + "/" + file, std::ios::binary) << jpeg << file;
        }
        before_ = Inspect(volume_->backing());
        ASSERT_EQ(before_.size(), std::size_t{kFiles});
    }

    void TearDown() override {
        if (HasFailure() && program_) {
            std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(name.begin(), name.end(), '/', '-');
            program_->screenshot("e2e-slow-batch-failed-" + name);
        }
        ProgramInPictures::TearDown();  // the program first: it holds the volume
        volume_.reset();
    }

    // Starts a header batch over all the pictures in the running program,
    // and waits until it is under way.
    void beginBatch() {
        program_->click("ButtonFILEHEADER");
        program_->type(kHeader);
        program_->key("Return");
        program_->click("ButtonSTARTRENAME");
        EXPECT_TRUE(waitForRenamed(1)) << "the batch did not start";
    }
    RunningProgram& startBatch() {
        RunningProgram& program = start();
        beginBatch();
        return program;
    }

    // Pictures under their new name (counted on the backing directory,
    // which has no delay); one between its link and its unlink counts.
    int renamed() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(volume_->backing()))
            count += entry.path().filename().string().starts_with(kHeader) ? 1 : 0;
        return count;
    }
    bool waitForRenamed(int count) const {
        return WaitUntil([&] { return renamed() >= count; }, 60s, 5ms);
    }

    std::string status() { return ReadLineOfText(program_->grab(program_->controlRect("StatusBar1"))); }
    bool waitForStatus(std::string_view text, std::chrono::milliseconds timeout) {
        return WaitUntil(
            [&] {
                lastStatus_ = status();
                return lastStatus_.find(text) != std::string::npos;
            },
            timeout, 100ms);
    }

    std::string damage() const { return Damage(before_, volume_->backing()); }

    std::unique_ptr<test::SlowVolume> volume_;
    Originals before_;
    std::string lastStatus_;  // what the status line said when last read
};

TEST_F(SlowBatch, WindowAnswersPingsWithin100msThroughout) {
    RunningProgram& program = start();
    WindowManagerMessages windowManager(server_->display());
    ASSERT_TRUE(windowManager.ping(program.window(), 5s)) << "the idle window does not answer: no ping reached it";
    beginBatch();
    int pings = 0, late = 0, unanswered = 0;
    std::chrono::milliseconds slowest{0};
    const auto ping = [&] {
        const auto answer = windowManager.ping(program.window(), 5s);
        ++pings;
        unanswered += answer ? 0 : 1;
        if (!answer) return false;
        late += *answer > 100ms ? 1 : 0;
        slowest = std::max(slowest, *answer);
        return true;
    };
    // A ping each time the batch has moved on by a file...
    for (int seen = renamed(); seen < kFiles; seen = renamed()) {
        ASSERT_TRUE(ping()) << "no answer to a ping within 5 s, " << seen << " of " << kFiles << " files renamed";
        ASSERT_TRUE(WaitUntil([&] { return renamed() > seen; }, 10s, 5ms)) << "the batch stalled at " << seen;
    }
    // ...and between the readings of the status line while the listing is
    // read again, until the batch reports its end.
    const auto done = [&] { return lastStatus_.find(ui::texts::kHeaderDone) != std::string::npos; };
    WaitUntil(
        [&] {
            lastStatus_ = status();
            return !ping() || done();
        },
        10s);
    EXPECT_EQ(unanswered, 0) << "a ping went unanswered for 5 s once the last file was renamed";
    EXPECT_TRUE(done()) << "the status line says \"" << lastStatus_ << "\"";
    EXPECT_EQ(late, 0) << late << " of " << pings << " pings answered after more than 100 ms, the slowest after "
                       << slowest.count() << " ms";
    EXPECT_GE(pings, kFiles / 2) << "too few pings to tell";
    EXPECT_EQ(damage(), "");
}

TEST_F(SlowBatch, WindowRepaintsWhenUncovered) {
    RunningProgram& program = start();
    const QRect client = program.clientRect();
    const int area = client.width() * client.height();
    const auto covered = [&] { return CountOf(program.grab(client), kCoverColour); };
    {
        CoveringWindow cover(server_->display(), client, kCoverColour);
        ASSERT_TRUE(WaitUntil([&] { return covered() == area; }, 5s)) << "the covering window did not show";
    }
    ASSERT_TRUE(WaitUntil([&] { return covered() == 0; }, 5s)) << "the idle window did not paint itself again";
    beginBatch();
    // Uncovered three times as the batch goes on.
    for (int fifth = 1; fifth <= 3; ++fifth) {
        ASSERT_TRUE(waitForRenamed(kFiles * fifth / 5));
        CoveringWindow cover(server_->display(), client, kCoverColour);
        ASSERT_TRUE(WaitUntil([&] { return covered() == area; }, 5s)) << "the covering window did not show";
        cover.hide();
        EXPECT_TRUE(WaitUntil([&] { return covered() == 0; }, 1s))
            << covered() << " pixels still of the covering window's colour, " << renamed() << " of " << kFiles
            << " files renamed";
        // Had the batch ended meanwhile, its end could have repainted the
        // window; the test would tell nothing.
        ASSERT_LT(renamed(), kFiles) << "the batch ended too soon for the test";
    }
    program.screenshot("e2e-slow-batch-uncovered");
}

TEST_F(SlowBatch, EscStopsTheBatchAfterTheFileInHand) {
    RunningProgram& program = startBatch();
    ASSERT_TRUE(waitForRenamed(kFiles / 4));
    program.key("Escape");
    const int atEsc = renamed();  // the key is with the program now

    ASSERT_TRUE(waitForStatus(ui::texts::kHeaderStopped, 10s))
        << "the status line says \"" << lastStatus_ << "\", " << renamed() << " of " << kFiles << " files renamed";
    const int atStop = renamed();
    // The file in hand when the key came is finished; one more may have
    // been begun while the window handled the key.
    EXPECT_LE(atStop, atEsc + 2) << "renamed when Esc was pressed: " << atEsc;
    EXPECT_FALSE(WaitUntil([&] { return renamed() != atStop; }, 2s)) << "files were still renamed after the stop";
    EXPECT_EQ(damage(), "");
    EXPECT_TRUE(program.process().running()) << "Esc ended the program";
    program.screenshot("e2e-slow-batch-stopped");
}

// The close request the tests send is the one the window obeys.
TEST_F(SlowBatch, CloseButtonEndsTheIdleProgram) {
    RunningProgram& program = start();
    WindowManagerMessages(server_->display()).requestClose(program.window());
    EXPECT_EQ(program.process().waitForExit(10s), std::optional<int>(0));
}

// Ways to end the program while a batch runs: each stops the batch after
// the file in hand, then the program ends as it ends on END.
struct Ending {
    const char* name;
    std::function<void(RunningProgram&, XServer&)> end;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class SlowBatchEnded : public SlowBatch, public testing::WithParamInterface<Ending> {};

TEST_P(SlowBatchEnded, StopsAfterTheFileInHandAndEnds) {
    RunningProgram& program = startBatch();
    ASSERT_TRUE(waitForRenamed(kFiles / 4));
    GetParam().end(program, *server_);
    const int atEnd = renamed();

    const std::optional<int> exit = program.process().waitForExit(10s);
    ASSERT_TRUE(exit) << "the program still runs, " << renamed() << " of " << kFiles << " files renamed";
    EXPECT_EQ(exit, std::optional<int>(0)) << "128 + n: ended by signal n";
    EXPECT_LE(renamed(), atEnd + 2) << "renamed when asked to end: " << atEnd;
    EXPECT_EQ(damage(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SlowBatchEnded,
    testing::Values(
        Ending{"End", [](RunningProgram& program, XServer&) { program.click("ButtonEXIT"); }},
        Ending{"CloseButton",
               [](RunningProgram& program, XServer& server) {
                   WindowManagerMessages(server.display()).requestClose(program.window());
               }},
        Ending{"Sigterm", [](RunningProgram& program, XServer&) { ::kill(program.process().pid(), SIGTERM); }},
        Ending{"Sigint", [](RunningProgram& program, XServer&) { ::kill(program.process().pid(), SIGINT); }}),
    [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

TEST_F(SlowBatch, ClicksDuringTheBatchDoNothingAfterwards) {
    RunningProgram& program = startBatch();
    ASSERT_TRUE(waitForRenamed(kFiles / 4));
    // A click on a file opens the change panel, whose CANCEL lies where
    // the header panel shows nothing once its batch is done.
    program.click(program.listRow("FileListBox1", 2));
    ASSERT_LT(renamed(), kFiles) << "the batch ended before the click";

    ASSERT_TRUE(waitForRenamed(kFiles));
    EXPECT_TRUE(waitForStatus(ui::texts::kHeaderDone, 10s)) << "the status line says \"" << lastStatus_ << "\"";
    // Input that was held back would be handled by now.
    ASSERT_TRUE(WindowManagerMessages(server_->display()).ping(program.window(), 5s)) << "the window does not answer";
    ASSERT_TRUE(program.waitForStillScreen());
    EXPECT_TRUE(IsPlain(program.grab(program.controlRect("ButtonCANCELCHANGE"))))
        << "the change panel opened after the batch";
    EXPECT_NE(status().find(ui::texts::kHeaderDone), std::string::npos) << "the status line changed after the batch";
    EXPECT_FALSE(program.dialogShown());
    EXPECT_EQ(damage(), "");
    program.screenshot("e2e-slow-batch-clicked");
}

}  // namespace
}  // namespace e2e
