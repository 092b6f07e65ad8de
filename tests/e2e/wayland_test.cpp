// The program as a native client of a Wayland compositor (Debian's weston,
// shown on a private X server so that synthesized input reaches it). There
// the compositor owns the window's geometry: the window fills the screen as a
// maximized window, and it must never ask for another size while it is one,
// or the compositor ends it for a protocol error.

#include <gtest/gtest.h>

#include <QMargins>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "tests/e2e/pictures_fixture.h"

namespace e2e {
namespace {

constexpr QSize kScreen{1024, 768};

TEST(WaylandSession, MaximizedWindowOutlivesADialogAndCompletesAHeaderRun) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the compositor on";
    if (!WestonAvailable()) GTEST_SKIP() << "weston or Qt's Wayland platform plugin (qt6-wayland) is not installed";
    const std::string directory = FreshTemporaryDirectory("wayland");
    const std::string pictures = FreshTemporaryDirectory("wayland-pictures");
    // The first name's new name is taken: the run stops on it with a
    // message dialog, and goes on with the others once it is closed.
    const Names before{"IMG_0001.JPG", "May01_IMG_0001.JPG", "ZZZ_0002.JPG"};
    for (const std::string& name : before) std::ofstream(pictures + "/" + name) << "picture\n";
    const Names after{"IMG_0001.JPG", "May01_May01_IMG_0001.JPG", "May01_ZZZ_0002.JPG"};

    XServer server(kScreen, XServer::WindowManager::Bare, directory);
    WestonCompositor weston(server, directory);
    RunningProgram program(server, weston, PROGRAM_PATH, pictures, directory + "/program.log");
    program.screenshot("e2e-wayland-start");

    // Maximized, the window takes the screen below weston's panel: with its
    // title bar and borders it reaches the screen's left, right and bottom
    // edges. One
    // that is not is maximized as a user does it, with the button of its
    // title bar, for the rest of the test.
    const auto isMaximized = [&] {
        const QRect window = program.clientRect().marginsAdded(kWaylandDecoration);
        return window.left() == 0 && window.right() == kScreen.width() - 1 && window.bottom() == kScreen.height() - 1;
    };
    EXPECT_TRUE(isMaximized()) << "the window does not start maximized";
    if (!isMaximized()) {
        program.click(program.clientRect().topRight() + QPoint(-36, -15));
        ASSERT_TRUE(WaitUntil(isMaximized, 10s))
            << "the window could not be maximized: " << testing::PrintToString(program.clientRect());
    }
    const QRect maximized = program.clientRect();

    const std::filesystem::path path(pictures);
    program.doubleClick(program.listRow("DirectoryListBox1", std::distance(path.begin(), path.end()) - 1));
    program.click("ButtonFILEHEADER");
    program.type("May01_");
    program.key("Return");
    ASSERT_TRUE(program.waitForStillScreen());
    const QImage beforeRun = server.connection().grabScreen();
    program.click("ButtonSTARTRENAME");

    // The dialog is no X window here; it is up when the screen has changed
    // and come to rest with nothing renamed, the run waiting on it.
    ASSERT_TRUE(WaitUntil([&] { return server.connection().grabScreen() != beforeRun; }, 10s));
    ASSERT_TRUE(program.waitForStillScreen(10s));
    ASSERT_EQ(FilesIn(pictures), before) << "no dialog stopped the run at the name that is taken";
    program.screenshot("e2e-wayland-dialog");
    program.key("Return");

    EXPECT_TRUE(WaitUntil([&] { return FilesIn(pictures) == after; }, 10s));
    EXPECT_EQ(FilesIn(pictures), after) << "the header run did not complete";
    ASSERT_TRUE(program.process().running()) << "the program ended when the dialog closed:\n"
                                             << LogTail(program.logFile());
    program.screenshot("e2e-wayland-header");
    EXPECT_EQ(program.clientRect(), maximized) << "the window did not stay maximized";

    program.click("ButtonEXIT");
    EXPECT_EQ(program.process().waitForExit(10s), std::optional<int>(0)) << "END did not end the program";
    if (HasFailure()) std::cerr << "program output:\n" << LogTail(program.logFile());
}

}  // namespace
}  // namespace e2e
