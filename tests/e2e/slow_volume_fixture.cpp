/*
 * Runs the program against a slow volume and times how long its window leaves pings unanswered. A
 * test goes through SetUp, mountVolume and startIn in that order, since the measuring helpers need
 * the running program and the ping connection startIn leaves behind. A skip makes the later steps
 * return at once, but a fatal failure does not, so callers check for one between steps.
 */
#include "tests/e2e/slow_volume_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "testing/e2e_support/screen_text.h"

namespace e2e {
namespace {

std::string TestName() {
    // Parameterised names contain slashes, which would split a path: "Delays/LargePhoto" becomes
    // "Delays-LargePhoto".
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

}  // namespace

void ProgramOnSlowVolume::SetUp() {
    RunAheadOfOtherWork();  // before the X server starts, which inherits it
    ProgramInPictures::SetUp();
}

void ProgramOnSlowVolume::mountVolume(const test::SlowVolumeOptions& options, const std::string& folder) {
    if (IsSkipped()) return;
    ASSERT_TRUE(TextRecognitionAvailable()) << "tesseract is not installed: the status line cannot be read";
    volume_ = std::make_unique<test::SlowVolume>(test::FreshDirectory(TestName() + "-volume"), options);
    if (!volume_->unavailable().empty()) GTEST_SKIP() << volume_->unavailable();
    ASSERT_TRUE(volume_->mounted()) << volume_->problem();
    // The files are written to the backing directory, not through the mount: at 20 ms a call,
    // 3,000 files would take at least 60 s.
    const std::string directory = folder.empty() ? volume_->backing() : volume_->backing() + "/" + folder;
    std::filesystem::create_directories(directory);
    char file[16];
    for (int i = 1; i <= kFiles; ++i) {
        std::snprintf(file, sizeof file, "IMG_%04d.CR2", i);
        std::ofstream(directory + "/" + file) << file;
    }
}

void ProgramOnSlowVolume::startIn(const std::string& directory) {
    if (IsSkipped()) return;
    if (!directory.empty()) pictures_ = directory;
    start();
    windowManager_ = std::make_unique<WindowManagerMessages>(server_->display());
    ASSERT_TRUE(windowManager_->ping(program_->window(), 5s)) << "the idle window does not answer";
}

void ProgramOnSlowVolume::TearDown() {
    if (HasFailure() && program_) program_->screenshot("e2e-slow-volume-failed-" + TestName());
    windowManager_.reset();
    if (volume_) volume_->thaw();   // a program held by the volume can end
    ProgramInPictures::TearDown();  // the program first: it holds the volume
    volume_.reset();
}

std::string ProgramOnSlowVolume::status() {
    return ReadLineOfText(program_->grab(program_->controlRect("StatusBar1")));
}

bool ProgramOnSlowVolume::statusSays(std::string_view text) {
    // Kept for the callers' failure messages, and overwritten by each call.
    lastStatus_ = status();
    return lastStatus_.find(text) != std::string::npos;
}

bool ProgramOnSlowVolume::waitForStatus(std::string_view text, std::chrono::milliseconds timeout) {
    return WaitUntil([&] { return statusSays(text); }, timeout, 100ms);
}

std::optional<std::chrono::milliseconds> ProgramOnSlowVolume::slowestPingUntil(const std::function<bool()>& done,
                                                                               std::chrono::milliseconds timeout) {
    std::chrono::milliseconds slowest{0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // At least one ping is sent, even if `done` already holds. Running out of time also returns
    // the slowest answer, so callers check their condition again afterwards. The time `done`
    // takes, such as an OCR read, is not part of any ping's time.
    do {
        const auto answer = windowManager_->ping(program_->window(), 5s);
        if (!answer) return std::nullopt;
        slowest = std::max(slowest, *answer);
    } while (!done() && std::chrono::steady_clock::now() < deadline);
    return slowest;
}

void ProgramOnSlowVolume::expectTheWindowToAnswer() {
    int pings = 0;
    // Counts calls of `done`, one after each answered ping, so the tenth answer ends the loop.
    const auto slowest = slowestPingUntil([&] { return ++pings == 10; });
    ASSERT_TRUE(slowest) << "a ping went unanswered for 5 s";
    EXPECT_LE(slowest->count(), 100);
}

void ProgramOnSlowVolume::expectTheProgramToEndWithinASecond() {
    // An exit code other than 0 fails here too.
    EXPECT_EQ(program_->process().waitForExit(1s), std::optional<int>(0)) << "the program still runs after 1 s";
}

}  // namespace e2e
