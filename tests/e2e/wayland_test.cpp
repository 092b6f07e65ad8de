// The program as a native client of a Wayland compositor: Debian's weston,
// and GNOME's mutter, each shown on a private X server so that synthesized
// input reaches it. There the compositor owns the window's geometry: the
// window fills the screen as a maximized window, and it must never ask for
// another size while it is one, or the compositor ends it for a protocol
// error.

#include <gtest/gtest.h>

#include <QMargins>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>

#include "tests/e2e/pictures_fixture.h"

namespace e2e {
namespace {

constexpr QSize kScreen{1024, 768};

struct Compositor {
    const char* name;
    bool (*available)();
    const char* missing;  // why the test is skipped when it is not available
    std::unique_ptr<WaylandCompositor> (*start)(XServer& server, const std::string& directory);
    // Where a compositor needs more than its package (a session bus, a
    // working nested backend), one that cannot start skips the test.
    bool skipWhenItCannotStart;
    const char* screenshots;  // the names' beginning
};

void PrintTo(const Compositor& compositor, std::ostream* out) { *out << compositor.name; }

const Compositor kWeston{
    .name = "Weston",
    .available = WestonAvailable,
    .missing = "weston or Qt's Wayland platform plugin (qt6-wayland) is not installed",
    .start = [](XServer& server, const std::string& directory) -> std::unique_ptr<WaylandCompositor> {
        return std::make_unique<WestonCompositor>(server, directory);
    },
    .skipWhenItCannotStart = false,
    .screenshots = "e2e-wayland-",
};
const Compositor kMutter{
    .name = "Mutter",
    .available = MutterAvailable,
    .missing = "mutter, dbus-run-session or Qt's Wayland platform plugin (qt6-wayland) is not installed",
    .start = [](XServer& server, const std::string& directory) -> std::unique_ptr<WaylandCompositor> {
        return std::make_unique<MutterCompositor>(server, directory);
    },
    .skipWhenItCannotStart = true,
    .screenshots = "e2e-mutter-",
};

class WaylandSession : public testing::TestWithParam<Compositor> {};

TEST_P(WaylandSession, MaximizedWindowOutlivesADialogAndCompletesAHeaderRun) {
    const Compositor& compositor = GetParam();
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the compositor on";
    if (!compositor.available()) GTEST_SKIP() << compositor.missing;
    const std::string directory = test::FreshDirectory(std::string("wayland-") + compositor.name);
    const std::string pictures = test::FreshDirectory(std::string("wayland-pictures-") + compositor.name);
    // The first name's new name is taken: the run stops on it with a
    // message dialog, and goes on with the others once it is closed.
    const Names before{"IMG_0001.JPG", "May01_IMG_0001.JPG", "ZZZ_0002.JPG"};
    for (const std::string& name : before) std::ofstream(pictures + "/" + name) << "picture\n";
    const Names after{"IMG_0001.JPG", "May01_May01_IMG_0001.JPG", "May01_ZZZ_0002.JPG"};

    XServer server(kScreen, XServer::WindowManager::Bare, directory);
    std::unique_ptr<WaylandCompositor> session;
    try {
        session = compositor.start(server, directory);
    } catch (const std::exception& error) {
        if (!compositor.skipWhenItCannotStart) throw;
        GTEST_SKIP() << compositor.name << " cannot start here: " << error.what();
    }
    RunningProgram program(server, *session, PROGRAM_PATH, pictures, directory + "/program.log");
    const std::string screenshots = compositor.screenshots;

    // Maximized, the window takes the screen below the compositor's panel
    // (weston has one, mutter without GNOME's shell none): with its title bar
    // and borders it reaches the screen's left, right and bottom edges.
    const auto isMaximized = [&] {
        const QRect window = program.clientRect().marginsAdded(kWaylandDecoration);
        return window.left() == 0 && window.right() == kScreen.width() - 1 && window.bottom() == kScreen.height() - 1;
    };
    ASSERT_TRUE(WaitUntil(isMaximized, 10s))
        << "the window does not start maximized: " << testing::PrintToString(program.clientRect());
    program.screenshot(screenshots + "start");
    const QRect maximized = program.clientRect();

    const std::filesystem::path path(pictures);
    program.doubleClick(program.listRow("DirectoryListBox1", std::distance(path.begin(), path.end()) - 1));
    program.click("ButtonFILEHEADER");
    program.type("May01_");
    program.key("Return");
    program.click("ButtonSTARTRENAME");

    ASSERT_TRUE(program.waitForDialog()) << "no dialog stopped the run at the name that is taken";
    ASSERT_EQ(FilesIn(pictures), before) << "the run went on while its dialog was up";
    program.screenshot(screenshots + "dialog");
    ASSERT_TRUE(program.closeDialog()) << "the dialog did not close on Enter";

    EXPECT_TRUE(WaitUntil([&] { return FilesIn(pictures) == after; }, 10s));
    EXPECT_EQ(FilesIn(pictures), after) << "the header run did not complete";
    ASSERT_TRUE(program.process().running()) << "the program ended when the dialog closed:\n"
                                             << LogTail(program.logFile());
    program.screenshot(screenshots + "header");
    EXPECT_EQ(program.clientRect(), maximized) << "the window did not stay maximized";

    program.click("ButtonEXIT");
    EXPECT_EQ(program.process().waitForExit(10s), std::optional<int>(0)) << "END did not end the program";
    if (HasFailure()) std::cerr << "program output:\n" << LogTail(program.logFile());
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandSession, testing::Values(kWeston, kMutter),
                         [](const testing::TestParamInfo<Compositor>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
