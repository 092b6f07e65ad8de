// Where the window stands under X11 with a window manager that frames it
// (openbox): launch after launch, its frame covers the screen from the
// window's place at (1, 0), so its title bar is on the screen and the
// window can be moved and closed with the mouse. On a screen narrower than
// 4:3 the controls reaching furthest right, the status line and the note
// panel, end inside the window. A compositor's window at scale 2 stands as
// at scale 1.

#include <gtest/gtest.h>

#include <iostream>

#include "testing/e2e_support/program.h"

namespace e2e {
namespace {

constexpr int kLaunches = 5;

// A screen, and the desktop's scale: at 200 % (QT_SCALE_FACTOR=2) the X
// server, the window manager's frame and the program's requests count device
// pixels, the program's layout logical ones, and the frame stands where it
// stands at 100 %.
struct Screen {
    QSize size;
    int scale = 1;
};

class Placement : public testing::TestWithParam<Screen> {};

TEST_P(Placement, FrameCoversTheScreenWithTheTitleBarOnItAtEveryLaunch) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the program on";
    const auto [screen, scale] = GetParam();
    const std::string directory = test::FreshDirectory("placement");
    XServer server(screen, XServer::WindowManager::Openbox, directory);
    XConnection& x = server.connection();
    const QRect expected({1, 0}, screen);
    std::vector<std::string> environment;
    if (scale != 1) environment.push_back("QT_SCALE_FACTOR=" + std::to_string(scale));

    for (int launch = 1; launch <= kLaunches; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        RunningProgram program(server, PROGRAM_PATH, directory, directory + "/program.log", environment);
        // The panel that fills the client area is painted over all of it:
        // its border is one logical pixel, `scale` device ones, and at a
        // client area an odd number of device pixels high the window cuts
        // the bottom one.
        const auto painted = [&] {
            const QRect client = x.clientRect(program.window());
            const int border = scale - 1;
            return PaintedPanelRect(x.grabScreen()).adjusted(-border, -border, border, border).intersected(client);
        };
        WaitUntil([&] { return x.frameRect(program.window()) == expected && painted() == program.clientRect(); }, 30s,
                  100ms);
        const QRect frame = x.frameRect(program.window());
        const QRect client = program.clientRect();
        EXPECT_EQ(frame, expected) << "the frame does not cover the screen from (1, 0)";
        EXPECT_EQ(painted(), client) << "the panel does not fill the client area";
        EXPECT_GT(client.top(), frame.top()) << "no title bar above the client area";
        EXPECT_GE(frame.top(), 0) << "the title bar is above the screen";
        if (scale == 1 && screen.width() * 3 < screen.height() * 4) {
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
                         testing::Values(Screen{{800, 600}}, Screen{{1024, 768}}, Screen{{1366, 768}},
                                         Screen{{1280, 1024}}, Screen{{1080, 1920}}, Screen{{1920, 1080}, 2},
                                         Screen{{1366, 768}, 2}),
                         [](const testing::TestParamInfo<Screen>& info) {
                             return "Screen" + std::to_string(info.param.size.width()) + "x" +
                                    std::to_string(info.param.size.height()) +
                                    (info.param.scale != 1 ? "At" + std::to_string(info.param.scale * 100) : "");
                         });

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
    if (HasFailure()) {
        std::cerr << "program output:\n" << LogTail(program.logFile());
        program.screenshot("e2e-scaled-wayland-failed");
    }
}

}  // namespace
}  // namespace e2e
