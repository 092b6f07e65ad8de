#include "ui/preview/loader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/ui/preview/test_pictures.h"

namespace {

using preview::Loader;
using preview::Outcome;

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

// A load that holds the first path it is given until opened, and records
// every path it was given.
class HeldLoad {
public:
    explicit HeldLoad(std::string held) : held_(std::move(held)) {}

    Outcome operator()(const std::string& path) {
        std::unique_lock lock(mutex_);
        started_.push_back(path);
        changed_.notify_all();
        changed_.wait(lock, [&] { return path != held_ || open_; });
        return QImage(1, 1, QImage::Format_RGB32);
    }

    void waitUntilStarted(const std::string& path) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return std::ranges::count(started_, path) != 0; });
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

private:
    std::string held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    bool open_ = false;
};

// The paths that loaded() gave, in order.
struct Delivered {
    explicit Delivered(Loader& loader) {
        QObject::connect(&loader, &Loader::loaded, [this](const std::string& path, const Outcome& outcome) {
            paths.push_back(path);
            outcomes.push_back(outcome);
        });
    }
    // Waits until `count` results came (or a generous while passed).
    bool waitFor(std::size_t count) {
        return QTest::qWaitFor([&] { return paths.size() >= count; }, 10'000);
    }
    std::vector<std::string> paths;
    std::vector<Outcome> outcomes;
};

// A loader whose first request, "a.jpg", is being loaded and held there.
class LoaderWithALoadInHand : public testing::Test {
protected:
    LoaderWithALoadInHand() {
        loader.request("a.jpg");
        load.waitUntilStarted("a.jpg");
    }

    HeldLoad load{"a.jpg"};
    Loader loader{std::ref(load)};
    Delivered delivered{loader};
};

// Clicking through a folder: while the first picture loads, three more are
// asked for. The two in between are never loaded, the first one's result
// is dropped, and only the last is delivered. The worker loads one request
// at a time, and posts its results in order: once the last has come, the
// first has been dropped.
TEST_F(LoaderWithALoadInHand, DeliversTheNewestRequestOnly) {
    for (const char* path : {"b.jpg", "c.jpg", "d.jpg"}) loader.request(path);  // none waits for a.jpg
    load.open();

    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(delivered.paths, std::vector<std::string>{"d.jpg"});
    EXPECT_EQ(load.started(), (std::vector<std::string>{"a.jpg", "d.jpg"}));
}

TEST_F(LoaderWithALoadInHand, DeliversNothingForARequestCancelledWhileItLoads) {
    loader.cancel();
    load.open();
    loader.request("b.jpg");  // once it comes, the cancelled one has been handled

    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(delivered.paths, std::vector<std::string>{"b.jpg"});
}

// With the preview's own load: the picture, or why there is none.
TEST(Loader, LoadsThePreviewOfAFileOnItsThread) {
    const std::string dir = test::ScratchDir();
    const std::string photo = test::WriteFile(dir, "photo.jpg", test::Encode(test::Halves({640, 480}), "jpeg"));
    Loader loader;
    Delivered delivered(loader);

    loader.request(photo);
    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(delivered.paths.back(), photo);
    ASSERT_TRUE(delivered.outcomes.back().ok());
    EXPECT_EQ(delivered.outcomes.back().picture().size(), QSize(137, 102));

    loader.request(dir + "/absent.jpg");
    ASSERT_TRUE(delivered.waitFor(2));
    ASSERT_FALSE(delivered.outcomes.back().ok());
    EXPECT_EQ(delivered.outcomes.back().failure(), preview::Failure::Unreadable);
}

}  // namespace
