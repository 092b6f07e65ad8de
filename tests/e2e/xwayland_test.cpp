// The program as an X client of Xwayland under weston, whose window manager
// draws a wide drop shadow as part of each frame and places frames itself.
// The window fits that frame to the screen from where it stands; the shadow
// leaves a client area narrower than 4:3, so the controls are laid out by
// its width, every one of them whole, the status line at the bottom too.

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/e2e_support/program.h"

namespace e2e {
namespace {

constexpr QSize kScreen{1024, 768};

TEST(XwaylandSession, FrameWithADropShadowLeavesTheStatusLineInTheWindow) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the compositor on";
    if (!XwaylandAvailable()) GTEST_SKIP() << "weston, Xwayland or qt6-wayland is not installed";
    const std::string directory = test::FreshDirectory("xwayland");
    XServer server(kScreen, XServer::WindowManager::Bare, directory);
    WestonCompositor weston(server, directory, true);
    XConnection xwayland(weston.xwaylandDisplay());
    const std::vector<std::string> environment{"DISPLAY=" + weston.xwaylandDisplay(), "QT_QPA_PLATFORM=xcb"};
    const std::string log = directory + "/program.log";
    ChildProcess program(Launch{.argv = {PROGRAM_PATH}, .environment = environment, .logFile = log});

    WindowId window = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<WindowId> windows = xwayland.viewableWindows(kWindowTitle);
            window = windows.empty() ? 0 : windows.front();
            return window != 0;
        },
        30s))
        << "the window did not show:\n"
        << LogTail(log);
    // Fitted once the window holds the layout down to its status line and
    // the screen shows it at that height (a window that sticks out of the
    // screen is shown cut, and never is).
    const auto layoutByWidth = [](const QRect& client) { return geometry::Scale::ByWidth(client.width()); };
    QRect client, painted;
    QImage screen;
    WaitUntil(
        [&] {
            client = xwayland.clientRect(window);
            screen = server.connection().grabScreen();
            painted = PaintedPanelRect(screen);
            return client.height() > ControlRect("StatusBar1", layoutByWidth(client)).bottom() &&
                   painted.height() == client.height();
        },
        20s, 100ms);
    screen.save(QString::fromStdString(TestOutputDirectory() + "/e2e-xwayland-start.png"));

    const geometry::Scale scale = layoutByWidth(client);
    EXPECT_GT(client.height(), ControlRect("StatusBar1", scale).bottom())
        << "the status line lies below the window's bottom edge";
    // Frame and all, the window lies on the screen, its title bar's buttons
    // too: the panel that fills the client area ends short of the edges.
    EXPECT_LT(painted.right(), kScreen.width() - 1) << "the window sticks out of the screen on the right";
    EXPECT_LT(painted.bottom(), kScreen.height() - 1) << "the window sticks out of the screen at the bottom";
    // The logo, the control furthest right but the panels, ends where the
    // width's layout ends it, inside the window: the panel's colour follows.
    const QRect logo = ControlRect("Image1", scale).translated(painted.topLeft());
    EXPECT_LT(logo.right(), painted.right()) << "the logo is cut off";
    int logoInColumn = 0, logoPastIt = 0;
    for (int y = logo.top(); y <= logo.bottom(); ++y) {
        logoInColumn += screen.pixel(logo.right() - 1, y) != kPanelColour ? 1 : 0;
        logoPastIt += screen.pixel(std::min(logo.right() + 3, kScreen.width() - 1), y) != kPanelColour ? 1 : 0;
    }
    EXPECT_GT(logoInColumn, logo.height() / 2) << "no logo where the width's layout puts its right edge";
    EXPECT_EQ(logoPastIt, 0) << "the logo reaches past where the width's layout ends it";
    EXPECT_TRUE(program.running()) << LogTail(log);
}

}  // namespace
}  // namespace e2e
