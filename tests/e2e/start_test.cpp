// The program started as a user starts it, on a real X server with a window
// manager: the window comes up activated and at the screen's size, with the
// opening text on its status line, and END ends the program.

#include <gtest/gtest.h>

#include <QColor>
#include <iostream>

#include "testing/e2e_support/program.h"

namespace e2e {
namespace {

struct ScreenCase {
    const char* name;
    QSize size;
    const char* screenshot;
};

// A short line of dark text on a light ground, as the status line shows
// it: most pixels light, and dark pixels in some of the columns but far
// from all (an unpainted or black area has them everywhere).
bool ShowsALineOfText(const QImage& bar) {
    // The bar's own border would count as dark in every column.
    const QImage image = bar.copy(bar.rect().adjusted(3, 3, -3, -3));
    int light = 0, darkColumns = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool dark = false;
        for (int y = 0; y < image.height(); ++y) {
            const int grey = qGray(image.pixel(x, y));
            light += grey > 160 ? 1 : 0;
            dark = dark || grey < 100;
        }
        darkColumns += dark ? 1 : 0;
    }
    return light > image.width() * image.height() / 2 && darkColumns > 100 && darkColumns < image.width() * 3 / 4;
}

void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

class ProgramStart : public testing::TestWithParam<ScreenCase> {};

TEST_P(ProgramStart, ShowsItsWindowAtTheScreensSizeAndEndsOnEnd) {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the program on";
    const ScreenCase& screen = GetParam();
    const std::string directory = test::FreshDirectory(std::string("start-") + screen.name);
    XServer server(screen.size, XServer::WindowManager::Openbox, directory);
    RunningProgram program(server, PROGRAM_PATH, directory, directory + "/program.log");
    XConnection& x = server.connection();

    // The frame fills the screen from the window's design position 1, 0, so
    // that its title bar is on screen; the client area is what the window
    // manager's frame leaves of it.
    const QRect expected({1, 0}, screen.size);
    WaitUntil([&] { return x.frameRect(program.window()) == expected; }, 5s);
    const QRect outer = x.frameRect(program.window());
    const FrameExtents frame = x.frameExtents(program.window());
    EXPECT_EQ(outer.size(), screen.size) << "the window with its frame does not fill the screen";
    EXPECT_EQ(outer.topLeft(), expected.topLeft()) << "the window's frame is not at its design position";
    EXPECT_EQ(program.clientRect().size(), screen.size - QSize(frame.left + frame.right, frame.top + frame.bottom));

    // Activation has put the opening text on the status line, at the place
    // the layout gives it: a line of text, not an empty bar.
    EXPECT_TRUE(WaitUntil([&] { return ShowsALineOfText(program.grab(program.controlRect("StatusBar1"))); }, 5s))
        << "no text on the status line";
    program.screenshot(screen.screenshot);

    program.click("ButtonEXIT");
    EXPECT_EQ(program.process().waitForExit(10s), std::optional<int>(0)) << "END did not end the program";

    if (HasFailure()) std::cerr << "program output:\n" << LogTail(program.logFile());
}

INSTANTIATE_TEST_SUITE_P(Screens, ProgramStart,
                         testing::Values(ScreenCase{"1024x768", {1024, 768}, "e2e-start"},
                                         ScreenCase{"800x600", {800, 600}, "e2e-start-800x600"}),
                         [](const testing::TestParamInfo<ScreenCase>& info) {
                             return std::string("Screen") + info.param.name;
                         });

}  // namespace
}  // namespace e2e
