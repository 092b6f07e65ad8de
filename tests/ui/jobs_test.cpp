// The window's jobs as objects: what a batch reports and on which thread,
// and a dropped read that reports nothing, however late its volume answers.

#include "ui/jobs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/scratch.h"
#include "tests/core/test_support.h"
#include "tests/ui/form_fixture.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `reached` holds, for at most ten seconds.
bool EventuallyTrue(const std::function<bool()>& reached) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!reached() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return reached();
}

core::DirectoryListing ListingOf(core::FileSystem& fs, const std::string& dir) {
    return ReadFolder(fs, dir, core::DirectoryListing{dir, {}, nullptr}).contents.listing;
}

// Each rename takes 100 ms: the batch of 8 lasts long enough to show its
// count, on the window's thread, before its value.
TEST(Jobs, ABatchReportsHowFarItCameOnTheWindowsThreadThenItsValue) {
    test::Application();
    const std::string dir = test::FreshDirectory("Jobs-Batch");
    for (int i = 1; i <= 8; ++i) std::ofstream(dir + "/IMG_" + std::to_string(i) + ".JPG") << i;
    test::FaultyFileSystem fs;
    fs.inject({.call = test::FaultyFileSystem::Call::RenameNoReplace, .match = "", .error = 0, .before = [] {
                   std::this_thread::sleep_for(100ms);
               }});
    JobRunner runner(fs, [](std::string_view) {});
    std::vector<std::size_t> counts;
    bool onWindowsThread = true;
    std::optional<FolderRenamed> value;

    RenameJob job(runner, ListingOf(fs, dir), AddHeader{"H_"}, nullptr);
    QObject::connect(&job, &Job::progress, [&](std::size_t done, std::size_t total) {
        onWindowsThread = onWindowsThread && QThread::currentThread() == qApp->thread();
        EXPECT_FALSE(value.has_value()) << "progress after the value";
        EXPECT_EQ(total, 8U);
        counts.push_back(done);
    });
    QObject::connect(&job, &RenameJob::finished, [&](FolderRenamed& renamed) {
        onWindowsThread = onWindowsThread && QThread::currentThread() == qApp->thread();
        value = std::move(renamed);
    });

    ASSERT_TRUE(EventuallyTrue([&] { return value.has_value(); }));
    EXPECT_TRUE(onWindowsThread);
    EXPECT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(value->report.renamed, 8U);
    EXPECT_EQ(value->names.size(), 8U);
    EXPECT_EQ(value->names.front().rfind("H_", 0), 0U);
    std::filesystem::remove_all(dir);
}

// The read waits in the volume until the test lets it go, as on a share
// whose server has gone. Dropped, the job reports neither its time nor its
// value, though it is still there when the volume answers.
TEST(Jobs, ADroppedReadReportsNothingWhenItsVolumeAnswersLater) {
    test::Application();
    const std::string frozen = test::FreshDirectory("Jobs-Frozen");
    std::promise<void> entered;
    std::promise<void> released;
    test::FaultyFileSystem fs;  // outlives the runner and the read left to it
    fs.inject({.call = test::FaultyFileSystem::Call::ListDirectory,
               .match = frozen,
               .times = 1,
               .before = [&entered, letGo = released.get_future().share()] {
                   entered.set_value();
                   letGo.wait();
               }});
    JobRunner runner(fs, [](std::string_view) {});
    int reports = 0;

    ReadJob job(runner, frozen, core::DirectoryListing{frozen, {}, nullptr}, nullptr);
    QObject::connect(&job, &ReadJob::finished, [&](FolderRead&) { ++reports; });
    QObject::connect(&job, &ReadJob::stillReading, [&](std::chrono::seconds) { ++reports; });
    entered.get_future().wait();
    job.drop();
    released.set_value();

    ASSERT_TRUE(EventuallyTrue([&] { return runner.settled(); }));
    // Longer than a read takes to tell its time.
    const auto deadline = std::chrono::steady_clock::now() + 700ms;
    while (std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(reports, 0) << "a dropped read reported";
    std::filesystem::remove_all(frozen);
}

}  // namespace
}  // namespace ui
