// Where the window stands under X11 with a window manager that frames it
// (openbox): launch after launch, its frame covers the screen from the
// window's place at (1, 0), so its title bar is on the screen and the
// window can be moved and closed with the mouse. On a screen narrower than
// 4:3 the controls reaching furthest right, the status line and the note
// panel, end inside the window.

#include <gtest/gtest.h>

#include <iostream>

#include "testing/e2e_support/program.h"

namespace e2e {
namespace {

constexpr int kLaunches = 5;

class Placement : public testing::TestWithParam<QSize> {};

TEST_P(Placement, FrameCoversTheScreenWithTheTitleBarOnItAtEveryLaunch) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the program on";
    const QSize screen = GetParam();
    const std::string directory = test::FreshDirectory("placement");
    XServer server(screen, XServer::WindowManager::Openbox, directory);
    XConnection& x = server.connection();
    const QRect expected({1, 0}, screen);

    for (int launch = 1; launch <= kLaunches; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        RunningProgram program(server, PROGRAM_PATH, directory, directory + "/program.log");
        WaitUntil([&] { return x.frameRect(program.window()) == expected; }, 30s);
        const QRect frame = x.frameRect(program.window());
        const QRect client = program.clientRect();
        EXPECT_EQ(frame, expected) << "the frame does not cover the screen from (1, 0)";
        EXPECT_GT(client.top(), frame.top()) << "no title bar above the client area";
        EXPECT_GE(frame.top(), 0) << "the title bar is above the screen";
        if (screen.width() * 3 < screen.height() * 4) {
            for (const char* control : {"StatusBar1", "GroupBox4"})
                EXPECT_TRUE(client.contains(program.controlRect(control)))
                    << control << " at " << testing::PrintToString(program.controlRect(control))
                    << " is cut by the window " << testing::PrintToString(client);
        }
        if (HasFailure()) {
            std::cerr << "program output:\n" << LogTail(program.logFile());
            program.screenshot("e2e-placement-failed");
            return;
        }
        program.process().stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, Placement,
                         testing::Values(QSize(800, 600), QSize(1024, 768), QSize(1366, 768), QSize(1280, 1024),
                                         QSize(1080, 1920)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             return "Screen" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace e2e
