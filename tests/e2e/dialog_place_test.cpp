// Where a message dialog opens: in the middle of the window (which fills the
// screen), where the user looks, whatever the window manager's own placement
// would do; under the X11 window managers, and in a GNOME session (mutter,
// with Xwayland, and the environment GNOME gives the programs it starts).

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "testing/e2e_support/program.h"

namespace e2e {
namespace {

constexpr QSize kLaptop{1366, 768};
constexpr int kNear = 50;  // pixels between the dialog's centre and the window's

struct Desktop {
    const char* name;
    XServer::WindowManager windowManager;
    bool (*available)();
};
void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

class DialogPlace : public testing::TestWithParam<Desktop> {};

TEST_P(DialogPlace, TheDialogOpensInTheMiddleOfTheWindow) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the program on";
    if (!GetParam().available()) GTEST_SKIP() << GetParam().name << " is not installed";
    const std::string directory = test::FreshDirectory(std::string("dialog-place-") + GetParam().name);
    const std::string pictures = test::FreshDirectory(std::string("dialog-pictures-") + GetParam().name);
    std::ofstream(pictures + "/IMG_0001.JPG") << "picture\n";
    XServer server(kLaptop, GetParam().windowManager, directory);
    XConnection& x = server.connection();
    RunningProgram program(server, PROGRAM_PATH, pictures, directory + "/program.log");

    // A word that no name holds: the amend panel's dialog says so.
    program.click("ButtonAMENDHEADER");
    program.type("nope");
    program.key("Return");
    ASSERT_TRUE(program.waitForDialog()) << "no dialog for a word that no name holds:\n" << LogTail(program.logFile());
    const auto dialogFrame = [&] {
        const std::vector<WindowId> dialogs = x.viewableWindows(kDialogTitle);
        return dialogs.empty() ? QRect() : x.frameRect(dialogs.front());
    };
    const auto distance = [&] { return dialogFrame().center() - x.frameRect(program.window()).center(); };
    const auto near = [&] { return std::abs(distance().x()) <= kNear && std::abs(distance().y()) <= kNear; };
    WaitUntil(near, 10s);
    EXPECT_TRUE(near()) << "the dialog at " << testing::PrintToString(dialogFrame()) << " is "
                        << testing::PrintToString(distance()) << " from the middle of the window at "
                        << testing::PrintToString(x.frameRect(program.window()));
    if (HasFailure()) program.screenshot(std::string("e2e-dialog-place-") + GetParam().name);
    EXPECT_TRUE(program.closeDialog());
}

// The body of the program's message dialog on `screen`, whatever draws its
// frame: the block of Qt's window colour inside the main `window`, whose
// panel, lists and fields all have colours of their own (only the thin
// edges of its buttons and fields share it). Empty when none is shown.
QRect DialogBodyRect(const QImage& screen, const QRect& window) {
    const QRgb body = qRgb(239, 239, 239);
    constexpr int kTall = 24;  // pixels of the colour in a column through the dialog, its text and button aside
    const auto isBody = [&](int x, int y) { return screen.pixel(x, y) == body; };
    // The widest run of columns that cross the dialog.
    int left = 0, right = -1;
    for (int x = window.left(), runStart = -1; x <= window.right() + 1; ++x) {
        int count = 0;
        for (int y = window.top(); x <= window.right() && y <= window.bottom(); ++y) count += isBody(x, y) ? 1 : 0;
        if (count >= kTall && runStart < 0) runStart = x;
        if (count < kTall && runStart >= 0) {
            if (x - runStart > right - left + 1) left = runStart, right = x - 1;
            runStart = -1;
        }
    }
    if (right < left) return {};
    // Its rows: those that the colour fills half across those columns.
    int top = -1, bottom = -1;
    for (int y = window.top(); y <= window.bottom(); ++y) {
        int count = 0;
        for (int x = left; x <= right; ++x) count += isBody(x, y) ? 1 : 0;
        if (2 * count < right - left + 1) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

void XdoTool(XServer& server, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    if (RunCommand(arguments, server.clientEnvironment(), 20s) != 0)
        throw std::runtime_error("xdotool " + arguments.at(1) + " failed");
}

// GNOME's own compositor, with its X server for X clients, runs the program
// as a GNOME session starts it: the program chooses how it shows itself.
// The window is found on screen by its panel, the dialog by its body.
TEST(DialogPlaceInGnome, TheDialogOpensInTheMiddleOfTheWindow) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the compositor on";
    if (!MutterAvailable() || FindProgram("Xwayland").empty())
        GTEST_SKIP() << "mutter, dbus-run-session, Xwayland or Qt's Wayland platform plugin is not installed";
    const std::string directory = test::FreshDirectory("dialog-place-gnome");
    const std::string pictures = test::FreshDirectory("dialog-pictures-gnome");
    std::ofstream(pictures + "/IMG_0001.JPG") << "picture\n";
    XServer server(kLaptop, XServer::WindowManager::Bare, directory);
    std::unique_ptr<MutterCompositor> mutter;
    try {
        mutter = std::make_unique<MutterCompositor>(server, directory, true);
    } catch (const std::exception& error) {
        GTEST_SKIP() << "mutter cannot start here: " << error.what();
    }
    const std::string log = directory + "/program.log";
    ChildProcess program(Launch{.argv = {PROGRAM_PATH},
                                .environment = mutter->sessionEnvironment(),
                                .workingDirectory = pictures,
                                .logFile = log});
    XConnection& x = server.connection();

    // Up once its panel fills the screen below the title bar and stays put
    // (mutter maximizes the window, or the window fits itself to the screen).
    QRect window, before;
    ASSERT_TRUE(WaitUntil(
        [&] {
            before = std::exchange(window, PaintedPanelRect(x.grabScreen()));
            return !program.running() || (window.height() > kLaptop.height() * 9 / 10 && window == before);
        },
        30s, 200ms))
        << "the window did not fill the screen: " << testing::PrintToString(window) << "\n"
        << LogTail(log);
    ASSERT_TRUE(program.running()) << LogTail(log);

    // Under nested mutter the first click into an X client's window, moved
    // to and pressed at once, may not reach it (AMEND HEADER then does not
    // open): a click on the bare panel beside the controls comes first, as a
    // user's into the window, and the screen settles.
    XdoTool(server,
            {"mousemove", std::to_string(window.right() - 20), std::to_string(window.center().y()), "click", "1"});
    QImage last;
    WaitUntil(
        [&] {
            QImage now = x.grabScreen();
            const bool still = now == last;
            last = std::move(now);
            return still;
        },
        5s, 300ms);
    // A word that no name holds: the amend panel's dialog says so.
    const QPoint amend = ControlRect("ButtonAMENDHEADER", kLaptop.height()).translated(window.topLeft()).center();
    XdoTool(server, {"mousemove", std::to_string(amend.x()), std::to_string(amend.y()), "click", "1"});
    XdoTool(server, {"type", "--delay", "20", "--", "nope"});
    XdoTool(server, {"key", "--delay", "20", "--", "Return"});
    QRect dialog;
    const auto distance = [&] { return dialog.center() - window.center(); };
    const auto near = [&] { return std::abs(distance().x()) <= kNear && std::abs(distance().y()) <= kNear; };
    WaitUntil(
        [&] {
            dialog = DialogBodyRect(x.grabScreen(), window);
            return dialog.width() > 100 && near();
        },
        10s, 100ms);
    ASSERT_GT(dialog.width(), 100) << "no dialog for a word that no name holds:\n" << LogTail(log);
    EXPECT_TRUE(near()) << "the dialog at " << testing::PrintToString(dialog) << " is "
                        << testing::PrintToString(distance()) << " from the middle of the window at "
                        << testing::PrintToString(window);
    x.grabScreen().save(QString::fromStdString(TestOutputDirectory() + "/e2e-dialog-place-gnome.png"));
    XdoTool(server, {"key", "Return"});
    EXPECT_TRUE(WaitUntil([&] { return DialogBodyRect(x.grabScreen(), window).width() <= 100; }, 10s, 100ms))
        << "the dialog did not close on Enter";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DialogPlace,
                         testing::Values(Desktop{"Openbox", XServer::WindowManager::Openbox, XvfbAvailable},
                                         Desktop{"Xfwm4", XServer::WindowManager::Xfwm4, Xfwm4Available}),
                         [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
