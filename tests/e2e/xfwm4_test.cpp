// Where the window stands under Xfce's window manager, xfwm4, which maximizes
// a window that is as large as the screen as it maps it: launch after
// launch, the frame covers the screen from the window's place at (1, 0),
// neither maximized nor larger than the screen.

#include <gtest/gtest.h>

#include <iostream>

#include "testing/e2e_support/program.h"

namespace e2e {
namespace {

constexpr QSize kLaptop{1366, 768};
constexpr int kLaunches = 30;

TEST(Xfwm4, FrameCoversTheScreenFromItsPlaceAtEveryLaunch) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the program on";
    if (!Xfwm4Available()) GTEST_SKIP() << "xfwm4 or dbus-run-session is not installed";
    const std::string directory = test::FreshDirectory("xfwm4");
    XServer server(kLaptop, XServer::WindowManager::Xfwm4, directory);
    XConnection& x = server.connection();
    const QRect expected({1, 0}, kLaptop);

    int onScreen = 0;
    for (int launch = 1; launch <= kLaunches; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        RunningProgram program(server, PROGRAM_PATH, directory, directory + "/program.log");
        WaitUntil([&] { return x.frameRect(program.window()) == expected; }, 30s);
        const QRect frame = x.frameRect(program.window());
        const FrameExtents extents = x.frameExtents(program.window());
        EXPECT_EQ(frame, expected) << "the frame does not cover the screen from (1, 0)";
        EXPECT_GT(extents.left, 0) << "the window was maximized: its frame has no borders";
        if (HasFailure()) {
            std::cerr << "program output:\n" << LogTail(program.logFile());
            program.screenshot("e2e-xfwm4-failed");
            break;
        }
        ++onScreen;
        program.process().stop();
    }
    EXPECT_EQ(onScreen, kLaunches);
}

}  // namespace
}  // namespace e2e
