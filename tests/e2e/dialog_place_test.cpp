// Where a message dialog opens under the X11 window managers: in the middle
// of the window (which fills the screen), where the user looks, whatever
// the window manager's own placement would do.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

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

INSTANTIATE_TEST_SUITE_P(WindowManagers, DialogPlace,
                         testing::Values(Desktop{"Openbox", XServer::WindowManager::Openbox, XvfbAvailable},
                                         Desktop{"Xfwm4", XServer::WindowManager::Xfwm4, Xfwm4Available}),
                         [](const testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
