// A folder of 3,000 camera files on a slow volume (every metadata call waits
// 2 ms or 20 ms, as a card in a USB reader or a network share makes it
// wait), and on a volume that stops answering altogether (its daemon
// stopped, as a share whose server has gone): opening the folder and
// renaming one file leave the window answering the window manager's pings,
// Esc stops a folder read that does not end and another folder opens all the
// same, and END ends the program
// within a second whatever the volume is doing. The built program on Xvfb
// with openbox; the status line is read by OCR, the files are looked at on
// the volume's backing directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "tests/e2e/slow_volume_fixture.h"
#include "ui/platform/texts.h"

namespace e2e {
namespace {

const std::string kFolder = "card";

std::string Text(std::string_view text) { return std::string(text); }

// The program starts at the root of a slow volume whose one sub-directory,
// kFolder, holds the camera files.
class SlowFolder : public ProgramOnSlowVolume {
protected:
    void setUpVolume(const test::SlowVolumeOptions& options) {
        mountVolume(options, kFolder);
        if (HasFatalFailure() || IsSkipped()) return;
        startIn(volume_->path());
    }

    // The directory list has the focus at start; its last entry is kFolder.
    void openTheFolder() {
        program_->key("End");
        program_->key("Return");
    }
    bool folderOpened() { return statusSays(Text(ui::texts::kPressFileHeader)); }
};

class SlowFolderAtDelay : public SlowFolder, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SlowFolder::SetUp();
        setUpVolume({.delay = std::chrono::milliseconds(GetParam())});
    }
};

TEST_P(SlowFolderAtDelay, OpeningItLeavesNoPingUnansweredFor100ms) {
    openTheFolder();
    const auto slowest = slowestPingUntil([&] { return folderOpened(); });
    ASSERT_TRUE(slowest) << "a ping went unanswered for 5 s";
    EXPECT_TRUE(folderOpened()) << "the status line says \"" << lastStatus_ << "\"";
    EXPECT_LE(slowest->count(), 100);
}

TEST_P(SlowFolderAtDelay, RenamingOneFileLeavesNoPingUnansweredFor100ms) {
    openTheFolder();
    ASSERT_TRUE(WaitUntil([&] { return folderOpened(); }, 30s, 100ms))
        << "the status line says \"" << lastStatus_ << "\"";
    program_->click(program_->listRow("FileListBox1", 0));
    program_->key("ctrl+a");
    program_->type("beach");
    program_->key("Return");
    ASSERT_TRUE(WaitUntil([&] { return statusSays(Text(ui::texts::kPressConfirm)); }, 10s, 100ms))
        << "the status line says \"" << lastStatus_ << "\"";

    program_->click("ButtonCONFIRMCHANGE");
    const std::string renamed = volume_->backing() + "/" + kFolder + "/beach.CR2";
    const auto slowest =
        slowestPingUntil([&] { return std::filesystem::exists(renamed) && statusSays(Text(ui::texts::kRenameDone)); });
    ASSERT_TRUE(slowest) << "a ping went unanswered for 5 s";
    EXPECT_TRUE(std::filesystem::exists(renamed));
    EXPECT_LE(slowest->count(), 100);
}

INSTANTIATE_TEST_SUITE_P(Delays, SlowFolderAtDelay, testing::Values(2, 20),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "ms"; });

// A volume that stops answering once the program is up, or slows down to
// 300 ms a call.
class FrozenVolume : public SlowFolder {
protected:
    void SetUp() override {
        SlowFolder::SetUp();
        setUpVolume({.delay = std::chrono::milliseconds(1), .slowedDelay = std::chrono::milliseconds(300)});
    }
};

TEST_F(FrozenVolume, EscStopsTheFolderReadAndEndEndsTheProgram) {
    volume_->freeze();
    openTheFolder();
    expectTheWindowToAnswer();
    program_->key("Escape");
    EXPECT_TRUE(WaitUntil([&] { return statusSays(Text(ui::texts::kReadStopped)); }, 5s, 100ms))
        << "the status line says \"" << lastStatus_ << "\"";
    expectTheWindowToAnswer();
    program_->click("ButtonEXIT");
    expectTheProgramToEndWithinASecond();
}

// The read Esc stopped still waits for the volume: the next folder opened,
// the file system's root, is read all the same.
TEST_F(FrozenVolume, AfterEscStopsTheFolderReadAnotherFolderOpens) {
    volume_->freeze();
    openTheFolder();
    program_->key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return statusSays(Text(ui::texts::kReadStopped)); }, 5s, 100ms))
        << "the status line says \"" << lastStatus_ << "\"";
    program_->key("Home");  // the directory list's first entry: the root
    program_->key("Return");
    EXPECT_TRUE(WaitUntil([&] { return folderOpened(); }, 10s, 100ms))
        << "the status line says \"" << lastStatus_ << "\"";
}

// END, or the close button, whatever job waits for the volume. A batch
// meets a volume that slows down in the middle of a file, not one that
// stops: a call the volume has taken and never answers would hold the
// process in the kernel, whatever the program does.
class EndWhileAJobWaits;
struct FrozenJob {
    const char* name;
    std::function<void(EndWhileAJobWaits&)> begin;  // starts the job, the volume frozen at its start
    std::function<void(RunningProgram&, XServer&)> end;
};
void PrintTo(const FrozenJob& job, std::ostream* out) { *out << job.name; }

class EndWhileAJobWaits : public FrozenVolume, public testing::WithParamInterface<FrozenJob> {
public:
    void freeze() { volume_->freeze(); }
    void slowDown() { volume_->slowDown(); }
    void openFolder() {
        openTheFolder();
        ASSERT_TRUE(WaitUntil([&] { return folderOpened(); }, 30s, 100ms));
    }
    RunningProgram& program() { return *program_; }
    using SlowFolder::waitForStatus;
    int renamed() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(volume_->backing() + "/" + kFolder))
            count += entry.path().filename().string().starts_with("N_") ? 1 : 0;
        return count;
    }
};

TEST_P(EndWhileAJobWaits, EndsTheProgramWithinASecond) {
    GetParam().begin(*this);
    if (HasFatalFailure()) return;
    expectTheWindowToAnswer();
    GetParam().end(*program_, *server_);
    expectTheProgramToEndWithinASecond();
}

const auto kEnd = [](RunningProgram& program, XServer&) { program.click("ButtonEXIT"); };
const auto kCloseButton = [](RunningProgram& program, XServer& server) {
    WindowManagerMessages(server.display()).requestClose(program.window());
};

const auto kFolderRead = [](EndWhileAJobWaits& t) {
    t.freeze();
    t.program().key("End");
    t.program().key("Return");
};
const auto kSingleRename = [](EndWhileAJobWaits& t) {
    t.openFolder();
    t.program().click(t.program().listRow("FileListBox1", 0));
    t.program().key("ctrl+a");
    t.program().type("beach");
    t.program().key("Return");
    ASSERT_TRUE(t.waitForStatus(Text(ui::texts::kPressConfirm)));
    t.freeze();
    t.program().click("ButtonCONFIRMCHANGE");
};
const auto kBatch = [](EndWhileAJobWaits& t) {
    t.openFolder();
    t.program().click("ButtonFILEHEADER");
    t.program().type("N_");
    t.program().key("Return");
    t.program().click("ButtonSTARTRENAME");
    ASSERT_TRUE(WaitUntil([&] { return t.renamed() > 0; }, 30s, 5ms)) << "the batch did not start";
    t.slowDown();
};

INSTANTIATE_TEST_SUITE_P(Jobs, EndWhileAJobWaits,
                         testing::Values(FrozenJob{"FolderReadEnd", kFolderRead, kEnd},
                                         FrozenJob{"FolderReadCloseButton", kFolderRead, kCloseButton},
                                         FrozenJob{"SingleRenameEnd", kSingleRename, kEnd},
                                         FrozenJob{"BatchEnd", kBatch, kEnd},
                                         FrozenJob{"BatchCloseButton", kBatch, kCloseButton}),
                         [](const testing::TestParamInfo<FrozenJob>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
