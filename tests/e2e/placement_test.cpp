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

// At a desktop scale of 200 % the X server, the window manager's frame and
// the program's requests count device pixels, the program's layout logical
// ones: the frame stands where it stands at 100 %, and the panel that fills
// the client area is painted over all of it, down to its bottom edge.
class ScaledPlacement : public testing::TestWithParam<QSize> {};

TEST_P(ScaledPlacement, FrameCoversTheScreenAsAt100Percent) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the program on";
    const QSize screen = GetParam();
    const std::string directory = test::FreshDirectory("scaled-placement");
    XServer server(screen, XServer::WindowManager::Openbox, directory);
    XConnection& x = server.connection();
    const QRect expected({1, 0}, screen);

    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        RunningProgram program(server, PROGRAM_PATH, directory, directory + "/program.log", {"QT_SCALE_FACTOR=2"});
        const QRect client = program.clientRect();
        // The panel's border, one logical pixel, is two device pixels wide;
        // at a client area an odd number of device pixels high, the window
        // cuts the bottom one.
        QRect painted;
        WaitUntil(
            [&] {
                const QRect inWindow = x.clientRect(program.window());
                painted = PaintedPanelRect(x.grabScreen()).adjusted(-1, -1, 1, 1).intersected(inWindow);
                return x.frameRect(program.window()) == expected && painted == inWindow;
            },
            30s, 100ms);
        EXPECT_EQ(x.frameRect(program.window()), expected) << "the frame does not cover the screen from (1, 0)";
        EXPECT_EQ(painted, x.clientRect(program.window())) << "the panel does not fill the client area";
        EXPECT_GT(client.top(), 0) << "no title bar above the client area";
        if (HasFailure()) {
            std::cerr << "program output:\n" << LogTail(program.logFile());
            program.screenshot("e2e-scaled-placement-failed");
            return;
        }
        program.process().stop();
    }
}

// A Wayland compositor at scale 2 maximizes the window as at scale 1: with
// Qt's title bar and borders, twice as wide in device pixels, it reaches the
// screen's left, right and bottom edges, below weston's panel.
TEST(ScaledWaylandPlacement, MaximizedWindowReachesTheScreensEdgesAsAtScale1) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the compositor on";
    if (!WestonAvailable()) GTEST_SKIP() << "weston or Qt's Wayland platform plugin (qt6-wayland) is not installed";
    constexpr QSize kScreen{1920, 1080};
    const std::string directory = test::FreshDirectory("scaled-wayland");
    XServer server(kScreen, XServer::WindowManager::Bare, directory);
    WestonCompositor weston(server, directory, false, 2);
    RunningProgram program(server, weston, PROGRAM_PATH, directory, directory + "/program.log");
    // The panel's border, one logical pixel, is two device pixels wide.
    const QMargins decoration = kWaylandDecoration * 2 + QMargins(1, 1, 1, 1);
    QRect window;
    WaitUntil(
        [&] {
            window = program.clientRect().marginsAdded(decoration);
            return window.left() == 0 && window.right() == kScreen.width() - 1 &&
                   window.bottom() == kScreen.height() - 1;
        },
        10s, 100ms);
    EXPECT_EQ(window.left(), 0) << testing::PrintToString(window);
    EXPECT_EQ(window.right(), kScreen.width() - 1) << testing::PrintToString(window);
    EXPECT_EQ(window.bottom(), kScreen.height() - 1) << testing::PrintToString(window);
    EXPECT_GT(window.top(), 0) << "the window is under weston's panel";
    program.screenshot("e2e-scaled-wayland");
    if (HasFailure()) std::cerr << "program output:\n" << LogTail(program.logFile());
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledPlacement, testing::Values(QSize(1920, 1080), QSize(1366, 768)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             return "Screen" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

INSTANTIATE_TEST_SUITE_P(Screens, Placement,
                         testing::Values(QSize(800, 600), QSize(1024, 768), QSize(1366, 768), QSize(1280, 1024),
                                         QSize(1080, 1920)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             return "Screen" + std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace e2e
