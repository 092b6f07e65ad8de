// The job runner on its own: a batch that waits for the answer to a message
// when the runner is taken down.

#include "ui/job_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/batch_rename.h"
#include "testing/scratch.h"
#include "tests/ui/form_fixture.h"
#include "ui/platform/status_line.h"

namespace ui {
namespace {

std::set<std::string> EntriesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// "a.txt" cannot take the header, "H_a.txt" being there: its message waits
// for an answer that never comes, as the window is going away.
TEST(JobRunner, TakenDownWhileABatchWaitsForAnAnswerStopsAfterTheFileInHand) {
    test::Application();
    const std::string dir = test::FreshDirectory("JobRunner-TakenDown");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "H_a.txt"}) std::ofstream(dir + "/" + name) << name;
    core::FileSystem& fs = core::SystemFileSystem();
    core::DirectoryListing listing = core::ReadListing(fs, dir).value();

    StatusLine status(nullptr);
    int messages = 0;
    bool done = false;
    {
        JobRunner runner(fs, status, [&](std::string_view) { ++messages; });
        runner.run<core::RenameReport>(
            [&listing](core::Services services) { return core::PrefixAll(services, listing, "H_"); },
            [&](core::RenameReport) { done = true; });
        // The runner goes without the window ever coming to the message.
    }

    EXPECT_EQ(messages, 0);
    EXPECT_FALSE(done);
    EXPECT_EQ(EntriesIn(dir), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "H_a.txt"}));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ui
