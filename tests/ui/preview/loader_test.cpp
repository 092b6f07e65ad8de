#include "ui/preview/loader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/preview/test_pictures.h"

namespace {

using preview::Loader;
using preview::Picture;

// The loader hands its results over through the event loop.
class Application : public testing::Environment {
public:
    void SetUp() override { application_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[12] = "loader_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> application_;
};
const auto* const kApplication = testing::AddGlobalTestEnvironment(new Application);

// A load that holds the first path it is given until opened or asked to
// stop (or, once told to hold through a stop, until opened), and records
// every path it was given. Where its path has a stand-in,
// it hands that over first.
class HeldLoad {
public:
    explicit HeldLoad(std::string held) : held_(std::move(held)) {}

    Picture operator()(const std::string& path, std::stop_token stop, const preview::StandIn& standIn) {
        if (path.starts_with("stand-in")) standIn(QImage(2, 2, QImage::Format_RGB32));
        // The callback takes the lock: it is made before the lock is taken
        // (it runs at once where the stop came first) and goes after the lock
        // is let go (its destruction waits for a run on the stopping thread).
        const std::stop_callback wake(stop, [this] {
            const std::lock_guard lock(mutex_);
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        started_.push_back(path);
        changed_.notify_all();
        changed_.wait(lock, [&] { return path != held_ || open_ || (stop.stop_requested() && !throughStop_); });
        if (stop.stop_requested()) {
            stopped_.push_back(path);
            return core::Result(preview::kCancelled);
        }
        return QImage(1, 1, QImage::Format_RGB32);
    }

    void waitUntilStarted(const std::string& path) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return std::ranges::count(started_, path) != 0; });
    }

    // A stop no longer lets the held load go; open() still does.
    void holdThroughStop() {
        const std::lock_guard lock(mutex_);
        throughStop_ = true;
    }

    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    std::vector<std::string> started() {
        const std::lock_guard lock(mutex_);
        return started_;
    }
    std::vector<std::string> stopped() {
        const std::lock_guard lock(mutex_);
        return stopped_;
    }

private:
    std::string held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::vector<std::string> stopped_;
    bool open_ = false;
    bool throughStop_ = false;
};

// What the loader delivered, in order: "stand-in <path>" for a stand-in, the
// path for an outcome.
struct Delivered {
    explicit Delivered(Loader& loader) {
        QObject::connect(&loader, &Loader::standIn,
                         [this](const std::string& path, const QImage&) { events.push_back("stand-in " + path); });
        QObject::connect(&loader, &Loader::loaded, [this](const std::string& path, const Picture& outcome) {
            events.push_back(path);
            outcomes.push_back(outcome);
        });
    }
    // Waits until `count` outcomes came (or a generous while passed).
    bool waitFor(std::size_t count) {
        return QTest::qWaitFor([&] { return outcomes.size() >= count; }, 10'000);
    }
    std::vector<std::string> events;
    std::vector<Picture> outcomes;
};

// A loader whose first request, "a.jpg", is being loaded and held there.
class LoaderWithALoadInHand : public testing::Test {
protected:
    LoaderWithALoadInHand() {
        loader->request("a.jpg");
        load->waitUntilStarted("a.jpg");
    }

    // Shared with the loader's thread, which may outlive the loader.
    std::shared_ptr<HeldLoad> load = std::make_shared<HeldLoad>("a.jpg");
    std::unique_ptr<Loader> loader = std::make_unique<Loader>(
        [load = load](const std::string& path, std::stop_token stop, const preview::StandIn& standIn) {
            return (*load)(path, stop, standIn);
        });
    Delivered delivered{*loader};
};

// Clicking through a folder: while the first picture loads, three more are
// asked for. The load in hand is told to stop, the two in between are never
// loaded, and only the last is delivered. The load in hand ends only once all
// three are asked for, however the threads are scheduled.
TEST_F(LoaderWithALoadInHand, DeliversTheNewestRequestOnlyAndStopsTheLoadInHand) {
    load->holdThroughStop();
    for (const char* path : {"b.jpg", "c.jpg", "d.jpg"}) loader->request(path);  // none waits for a.jpg
    load->open();

    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(delivered.events, std::vector<std::string>{"d.jpg"});
    EXPECT_EQ(load->started(), (std::vector<std::string>{"a.jpg", "d.jpg"}));
    EXPECT_EQ(load->stopped(), std::vector<std::string>{"a.jpg"});
}

TEST_F(LoaderWithALoadInHand, DeliversNothingForARequestCancelledWhileItLoads) {
    loader->cancel();
    loader->request("b.jpg");  // once it comes, the cancelled one has been handled

    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(delivered.events, std::vector<std::string>{"b.jpg"});
    EXPECT_EQ(load->stopped(), std::vector<std::string>{"a.jpg"});
}

// A preview cancelled with no request after it (the panel closed, another
// folder opened): the load in hand ends, and nothing of it comes.
TEST_F(LoaderWithALoadInHand, DeliversNothingOnceCancelledEvenWithoutANewerRequest) {
    loader->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !load->stopped().empty(); }, 10'000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return !delivered.events.empty(); }, 300));
}

// A stand-in comes before its picture, and neither comes once superseded.
TEST_F(LoaderWithALoadInHand, DeliversTheStandInOfTheNewestRequestBeforeItsPicture) {
    loader->request("stand-in b.jpg");
    load->waitUntilStarted("stand-in b.jpg");  // its stand-in is on its way
    loader->request("stand-in c.jpg");

    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(delivered.events, (std::vector<std::string>{"stand-in stand-in c.jpg", "stand-in c.jpg"}));
}

// The program ends without waiting for a volume: the loader goes at once
// while its load is held, deaf to the stop as a read from a volume that
// never answers, and delivers nothing more. Its thread ends on its own once
// the load returns.
TEST(Loader, GoesWithoutWaitingForTheLoadInHand) {
    const auto load = std::make_shared<HeldLoad>("b.jpg");
    auto loader =
        std::make_unique<Loader>([load](const std::string& path, std::stop_token, const preview::StandIn& standIn) {
            return (*load)(path, {}, standIn);
        });
    Delivered delivered(*loader);
    loader->request("b.jpg");
    load->waitUntilStarted("b.jpg");

    loader.reset();  // returns although b.jpg is still being loaded
    load->open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.events.empty());
}

// A load whose stop callback takes a lock that the load holds while it hands
// its stand-in over: the loader stops it without holding a lock of its own
// that the hand-over takes, and the newer request is delivered.
TEST(Loader, StopsALoadWhoseStopCallbackWaitsForTheLoadToHandItsStandInOver) {
    struct Gate {
        std::mutex mutex;
        std::atomic<bool> stopping = false;
        std::promise<void> holding;
    };
    const auto gate = std::make_shared<Gate>();  // shared with the loader's thread
    Loader loader([gate](const std::string& path, std::stop_token stop, const preview::StandIn& standIn) -> Picture {
        if (path != "a.jpg") return QImage(1, 1, QImage::Format_RGB32);
        const std::stop_callback wake(stop, [gate] {
            gate->stopping = true;
            const std::lock_guard lock(gate->mutex);
        });
        {
            const std::lock_guard lock(gate->mutex);
            gate->holding.set_value();
            while (!gate->stopping) std::this_thread::yield();  // the stop's callback waits for this lock
            standIn(QImage(2, 2, QImage::Format_RGB32));
        }
        return core::Result(preview::kCancelled);
    });
    Delivered delivered(loader);
    loader.request("a.jpg");
    gate->holding.get_future().wait();

    loader.request("b.jpg");
    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(delivered.events, std::vector<std::string>{"b.jpg"});
}

// With the preview's own load: the picture, or why there is none.
TEST(Loader, LoadsThePreviewOfAFileOnItsThread) {
    const std::string dir = test::ScratchDir();
    const std::string photo = test::WriteFile(dir, "photo.jpg", test::Encode(test::Halves({640, 480}), "jpeg"));
    Loader loader;
    Delivered delivered(loader);

    loader.request(photo);
    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(delivered.events.back(), photo);
    ASSERT_TRUE(delivered.outcomes.back().ok());
    EXPECT_EQ(delivered.outcomes.back().value().size(), QSize(137, 102));

    loader.request(dir + "/absent.jpg");
    ASSERT_TRUE(delivered.waitFor(2));
    EXPECT_EQ(delivered.outcomes.back().result(), core::Result(ENOENT));
}

}  // namespace
