// END on Wayland, launch after launch: the window closes and the process
// ends at once. Qt's Wayland event thread, which the application waits for
// when it ends, must not keep the process alive once nothing is left to do.

#include <gtest/gtest.h>

#include <iostream>

#include "testing/e2e_support/program.h"

namespace e2e {
namespace {

constexpr QSize kScreen{1024, 768};
constexpr int kLaunches = 50;

TEST(WaylandExit, EndEndsTheProcessWithinTwoSecondsAtEveryLaunch) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the compositor on";
    if (!WestonAvailable()) GTEST_SKIP() << "weston or Qt's Wayland platform plugin (qt6-wayland) is not installed";
    const std::string directory = test::FreshDirectory("wayland-exit");
    XServer server(kScreen, XServer::WindowManager::Bare, directory);
    WestonCompositor weston(server, directory);

    for (int launch = 1; launch <= kLaunches; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        const std::string log = directory + "/program-" + std::to_string(launch) + ".log";
        RunningProgram program(server, weston, PROGRAM_PATH, directory, log);
        program.click("ButtonEXIT");
        const std::optional<int> status = program.process().waitForExit(2s);
        ASSERT_EQ(status, std::optional<int>(0)) << "END did not end the process within 2 s:\n" << LogTail(log);
    }
}

}  // namespace
}  // namespace e2e
