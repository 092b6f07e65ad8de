// The window's placement on a platform that lets the program size its own
// window (Qt's offscreen one): activation fills the screen, a maximized
// window is left alone, and without an X server there is no frame to fit.
// The compositor's side (Wayland) runs end to end in tests/e2e.

#include "ui/platform/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace ui {
namespace {

struct SizeCase {
    const char* what;
    QSize screen;
    QMargins frame;
    int neededHeight;
    QSize expected;
};

class ClientSizeForTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ClientSizeForTest, IsTheScreenLessTheFrameButNeverLowerThanTheLayout) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(ClientSizeFor(c.screen, c.frame, c.neededHeight), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, ClientSizeForTest,
                         testing::Values(SizeCase{"NoFrame", {1366, 768}, {}, 701, {1366, 768}},
                                         SizeCase{"TitleBarAndBorders", {800, 600}, {1, 20, 1, 5}, 552, {798, 575}},
                                         // A frame with a wide drop shadow would leave the status line
                                         // below the window's bottom edge; the width may fall short.
                                         SizeCase{"DropShadow", {1024, 768}, {32, 64, 32, 32}, 706, {960, 706}}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.what); });

class WindowPlacementTest : public testing::Test {
protected:
    QSize screen() const { return QGuiApplication::primaryScreen()->size(); }

    QWidget window;
    WindowPlacement placement{window};
};

TEST_F(WindowPlacementTest, ActivationGivesTheWindowTheScreensSizeAtItsPlace) {
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    placement.fillScreen(100);
    EXPECT_EQ(window.frameGeometry().size(), screen());
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(1, 0));
    EXPECT_EQ(placement.screenSize(), screen());
    EXPECT_FALSE(placement.fitting()) << "no X server, no window manager's frame to wait for";
}

TEST_F(WindowPlacementTest, MaximizedOrFullScreenWindowGetsNoSizeOfItsOwn) {
    for (const auto show : {&QWidget::showMaximized, &QWidget::showFullScreen}) {
        (window.*show)();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();  // the platform's geometry for the state
        const QRect before = window.geometry();
        placement.fillScreen(screen().height() + 50);  // a need it would otherwise grow the window for
        QCoreApplication::processEvents();
        EXPECT_EQ(window.geometry(), before);
    }
}

}  // namespace
}  // namespace ui

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
