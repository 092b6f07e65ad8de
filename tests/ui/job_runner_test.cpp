// The job runner on its own: a batch that waits for the answer to a message
// when the runner is taken down; a read dropped while the volume never
// answers.

#include "ui/job_runner.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/batch_rename.h"
#include "testing/scratch.h"
#include "tests/core/test_support.h"
#include "tests/ui/form_fixture.h"
#include "ui/platform/folder.h"

namespace ui {
namespace {

std::set<std::string> EntriesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Runs the event loop until `reached` holds, for at most ten seconds.
bool EventuallyTrue(const std::function<bool()>& reached) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reached() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return reached();
}

// Holds back the runner's calls to the window's thread (a message to show, a
// value to hand back), as a window busy going away never comes to them; notes
// that one came.
class HeldCalls : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MetaCall) return false;
        held = true;
        return true;
    }
    bool held = false;
};

// "a.txt" cannot take the header, "H_a.txt" being there: its message waits
// for an answer that never comes, as the window is going away.
TEST(JobRunner, TakenDownWhileABatchWaitsForAnAnswerStopsAfterTheFileInHand) {
    test::Application();
    const std::string dir = test::FreshDirectory("JobRunner-TakenDown");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "H_a.txt"}) std::ofstream(dir + "/" + name) << name;
    core::FileSystem& fs = core::SystemFileSystem();
    core::DirectoryListing listing = core::ReadListing(fs, dir).value();

    int messages = 0;
    bool done = false;
    {
        JobRunner runner(fs, [&](std::string_view) { ++messages; });
        HeldCalls held;
        runner.installEventFilter(&held);
        runner.run<core::RenameReport>(
            [&listing](core::Services services) { return core::PrefixAll(services, listing, "H_"); },
            [&](core::RenameReport) { done = true; });
        // The batch is at its message; the runner goes without the window
        // ever coming to it.
        ASSERT_TRUE(EventuallyTrue([&] { return held.held; }));
    }

    EXPECT_EQ(messages, 0);
    EXPECT_FALSE(done);
    EXPECT_EQ(EntriesIn(dir), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "H_a.txt"}));
    std::filesystem::remove_all(dir);
}

// The read of "frozen" waits in the volume until the test lets it go, as on
// a share whose server has gone; Esc drops it. The next folder the user opens
// must not wait behind it.
TEST(JobRunner, AJobGivenAfterADroppedReadThatNeverReturnsRunsAndHandsItsValueBack) {
    test::Application();
    const std::string frozen = test::FreshDirectory("JobRunner-Frozen");
    const std::string other = test::FreshDirectory("JobRunner-Other");
    std::ofstream(other + "/a.jpg") << "a";
    std::promise<void> entered;
    std::promise<void> released;
    std::shared_future<void> letGo = released.get_future().share();
    test::FaultyFileSystem fs;  // outlives the runner and the read left to it
    fs.inject(
        {.call = test::FaultyFileSystem::Call::ListDirectory, .match = frozen, .times = 1, .before = [&entered, letGo] {
             entered.set_value();
             letGo.wait();
         }});
    const auto read = [](const std::string& directory) {
        return [directory](core::Services services) {
            return ReadFolder(services.fs, directory, core::DirectoryListing{directory, {}, nullptr});
        };
    };

    JobRunner runner(fs, [](std::string_view) {});
    // The volume answers at the latest when the test ends, whatever failed.
    const std::unique_ptr<std::promise<void>, void (*)(std::promise<void>*)> answers(&released, [](auto* volume) {
        try {
            volume->set_value();
        } catch (const std::future_error&) {  // answered already
        }
    });
    const JobRunner::Id dropped = runner.run<FolderRead>(
        read(frozen), [](FolderRead) { ADD_FAILURE() << "a dropped read handed its value back"; });
    entered.get_future().wait();
    runner.drop(dropped);
    std::optional<FolderRead> opened;
    runner.run<FolderRead>(read(other), [&](FolderRead value) { opened = std::move(value); });

    ASSERT_TRUE(EventuallyTrue([&] { return opened.has_value(); }));
    EXPECT_TRUE(opened->read.ok());
    EXPECT_EQ(opened->contents.listing.Names, std::vector<std::string>{"a.jpg"});
    EXPECT_FALSE(runner.settled());  // the volume still holds the dropped read

    released.set_value();
    EXPECT_TRUE(EventuallyTrue([&] { return runner.settled(); }));
    std::filesystem::remove_all(frozen);
    std::filesystem::remove_all(other);
}

// A job dropped after it ended, its value on its way to the window's thread:
// the value never comes. The next job's value is handed back by the time a
// wait for it returns.
TEST(JobRunner, AJobDroppedAfterItEndedNeverHandsItsValueBackAndAWaitedOneDoes) {
    test::Application();
    JobRunner runner(core::SystemFileSystem(), [](std::string_view) {});
    const JobRunner::Id dropped = runner.run<int>([](core::Services) { return 1; },
                                                  [](int) { ADD_FAILURE() << "a dropped job handed its value back"; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!runner.settled() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(runner.settled());  // ended, its value posted
    runner.drop(dropped);

    std::optional<int> waited;
    const JobRunner::Id next = runner.run<int>([](core::Services) { return 2; }, [&](int value) { waited = value; });
    ASSERT_TRUE(runner.waitFor(next, std::chrono::seconds(10)));
    EXPECT_EQ(waited, 2);
    QCoreApplication::processEvents();
}

// The job in hand when the runner goes is asked to stop, and the runner waits
// until it has finished the file in hand (here, a while after the stop).
TEST(JobRunner, TakenDownWhileAJobWorksWaitsForItToStop) {
    test::Application();
    std::promise<void> started;
    const auto stopped = std::make_shared<std::atomic<bool>>(false);  // shared with the job's thread
    {
        JobRunner runner(core::SystemFileSystem(), [](std::string_view) {});
        runner.run<int>(
            [&started, stopped](core::Services services) {
                started.set_value();
                std::mutex mutex;
                std::condition_variable_any changed;
                std::unique_lock lock(mutex);
                changed.wait_for(lock, services.stop, std::chrono::seconds(10), [] { return false; });
                std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the file in hand
                *stopped = services.stop.stop_requested();
                return 0;
            },
            [](int) {});
        started.get_future().wait();
    }
    EXPECT_TRUE(*stopped);
}

// A job dropped while queued never runs; one dropped at work, deaf to the
// stop as a call the volume never answers, keeps its thread, and the runner
// goes without waiting for it.
TEST(JobRunner, ADroppedJobNeverRunsOnceQueuedAndIsNotWaitedForAtWork) {
    test::Application();
    std::promise<void> entered;
    std::promise<void> released;
    std::shared_future<void> letGo = released.get_future().share();
    const auto inVolume = std::make_shared<std::atomic<bool>>(true);  // shared with the job's thread
    std::promise<void> ended;
    bool queuedRan = false;
    auto runner = std::make_unique<JobRunner>(core::SystemFileSystem(), [](std::string_view) {});
    const JobRunner::Id frozen = runner->run<int>(
        [&entered, &ended, letGo, inVolume](core::Services) {
            entered.set_value();
            letGo.wait_for(std::chrono::seconds(10));
            *inVolume = false;
            ended.set_value();
            return 0;
        },
        [](int) {});
    const JobRunner::Id queued = runner->run<int>(
        [&queuedRan](core::Services) {
            queuedRan = true;
            return 0;
        },
        [](int) {});
    entered.get_future().wait();
    runner->drop(queued);
    runner->drop(frozen);
    const JobRunner::Id next = runner->run<int>([](core::Services) { return 0; }, [](int) {});
    EXPECT_TRUE(runner->waitFor(next, std::chrono::seconds(10)));
    EXPECT_FALSE(queuedRan);

    runner.reset();
    EXPECT_TRUE(*inVolume) << "the runner waited for the dropped job";
    released.set_value();
    ended.get_future().wait();
}

}  // namespace
}  // namespace ui
