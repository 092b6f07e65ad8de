// The window's placement on a platform that lets the program size its own
// window (Qt's offscreen one): activation fills the screen, a maximized
// window is left alone, and without an X server there is no frame to fit;
// the controls follow the height the window gets.
// The compositor's side (Wayland) runs end to end in tests/e2e.

#include "ui/platform/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <vector>

#include "testing/scratch.h"

namespace ui {
namespace {

struct SizeCase {
    const char* what;
    QSize screen;
    QMargins frame;
    int neededHeight;
    QSize expected;
    QPoint shift{};
};

class ClientSizeForTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ClientSizeForTest, IsTheScreenLessTheFrameButNeverLowerThanTheLayout) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(ClientSizeFor(c.screen, c.frame, c.neededHeight, c.shift), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ClientSizeForTest,
    testing::Values(SizeCase{"NoFrame", {1366, 768}, {}, 701, {1366, 768}},
                    SizeCase{"TitleBarAndBorders", {800, 600}, {1, 20, 1, 5}, 552, {798, 575}},
                    // A frame with a wide drop shadow would leave the status line
                    // below the window's bottom edge; the width may fall short.
                    SizeCase{"DropShadow", {1024, 768}, {32, 64, 32, 32}, 706, {960, 706}},
                    // A window manager that puts the frame elsewhere than asked:
                    // further right and lower, the window ends where it would
                    // have; further left or higher, it is no larger.
                    SizeCase{"FrameFurtherRight", {1024, 768}, {38, 59, 38, 38}, 655, {908, 661}, {40, 10}},
                    SizeCase{"FrameFurtherLeft", {1024, 768}, {38, 59, 38, 38}, 655, {948, 671}, {-32, -32}}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.what); });

// On X11 the screen (in Qt's logical pixels) and the window manager's frame
// (in the server's device pixels) meet in device pixels: the client area
// that fills the screen, and the outer height the controls are laid out by,
// in the logical pixels that the window then holds.
struct UnitCase {
    const char* what;
    qreal ratio;
    QSize logicalArea;
    QMargins deviceFrame;
    int neededHeight;  // logical
    QSize deviceClient;
    int logicalOuterHeight;
};

class DevicePixelsTest : public testing::TestWithParam<UnitCase> {};

TEST_P(DevicePixelsTest, FrameAndScreenMeetInDevicePixels) {
    const UnitCase& c = GetParam();
    const QSize client = ClientSizeFor(ToDevicePixels(c.logicalArea, c.ratio), c.deviceFrame,
                                       DevicePixelsHolding(c.neededHeight, c.ratio));
    EXPECT_EQ(client, c.deviceClient);
    EXPECT_EQ(WholeLogicalPixels(client.height() + c.deviceFrame.top() + c.deviceFrame.bottom(), c.ratio),
              c.logicalOuterHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, DevicePixelsTest,
    testing::Values(UnitCase{"At100Percent", 1, {1920, 1080}, {1, 20, 1, 5}, 498, {1918, 1055}, 1080},
                    // openbox's frame at 200 %: 25 device pixels of height are
                    // 12.5 logical ones, and the client area is odd.
                    UnitCase{"At200Percent", 2, {960, 540}, {1, 20, 1, 5}, 498, {1918, 1055}, 540},
                    UnitCase{"At200PercentOnALaptop", 2, {683, 384}, {1, 20, 1, 5}, 354, {1364, 743}, 384},
                    // A layout that needs more than the screen leaves: 711
                    // logical pixels are 1066.5 device ones at 150 %, 1067 hold them.
                    UnitCase{"NeedsMoreAt150Percent", 1.5, {1280, 720}, {1, 20, 1, 5}, 711, {1918, 1067}, 728},
                    // 990 / 1.1 is a hair below 900 in floating point.
                    UnitCase{"At110Percent", 1.1, {1600, 900}, {4, 30, 4, 4}, 700, {1752, 956}, 900}),
    [](const testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.what); });

class WindowPlacementTest : public testing::Test {
protected:
    QSize screen() const { return QGuiApplication::primaryScreen()->size(); }

    QWidget window;
    // The height of every layout (all by a height on the test's screen), in
    // order, and the client height a layout says it needs.
    std::vector<int> layouts;
    int neededHeight = 100;
    WindowPlacement placement{window, [this](geometry::Scale scale) {
                                  EXPECT_EQ(scale.design, geometry::DesignHeight);
                                  layouts.push_back(scale.size);
                                  return neededHeight;
                              }};
};

TEST_F(WindowPlacementTest, ActivationGivesTheWindowTheScreensSizeAtItsPlace) {
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    placement.fillScreen();
    EXPECT_EQ(window.frameGeometry().size(), screen());
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(1, 0));
    EXPECT_EQ(placement.screenSize(), screen());
    EXPECT_EQ(layouts, std::vector<int>{screen().height()}) << "one layout, by the screen's height";
    EXPECT_FALSE(placement.fitting()) << "no X server, no window manager's frame to wait for";
}

// A desktop's panel, or a window manager that gives the window less than it
// asked for: the controls follow the window's height, and the next
// activation, where the window gets the screen again, the screen's.
TEST_F(WindowPlacementTest, AWindowThatGetsLessHeightIsLaidOutByIt) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    placement.fillScreen();
    const int frameHeight = window.frameGeometry().height() - window.height();
    const int given = screen().height() - 44;
    window.resize(window.width(), given - frameHeight);
    ASSERT_EQ(window.frameGeometry().height(), given);
    EXPECT_EQ(placement.layoutScale(), geometry::Scale(given));
    EXPECT_EQ(layouts, (std::vector<int>{screen().height(), given}));

    placement.fillScreen();
    EXPECT_EQ(window.frameGeometry().height(), screen().height());
    EXPECT_EQ(layouts.back(), screen().height());
}

TEST_F(WindowPlacementTest, MaximizedOrFullScreenWindowGetsNoSizeOfItsOwn) {
    neededHeight = screen().height() + 50;  // a need it would otherwise grow the window for
    for (const auto show : {&QWidget::showMaximized, &QWidget::showFullScreen}) {
        (window.*show)();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();  // the platform's geometry for the state
        const QRect before = window.geometry();
        placement.fillScreen();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.geometry(), before);
        EXPECT_EQ(layouts.back(), window.frameGeometry().height()) << "laid out by the height it was given";
    }
}

}  // namespace
}  // namespace ui

int main(int argc, char** argv) {
    // Qt's offscreen screen is 800 x 800, narrower than 4:3, where the
    // controls are laid out by the window's width: these tests are about
    // the height, on a laptop's screen.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        std::filesystem::create_directories(test::TemporaryRoot());
        const std::filesystem::path config = test::TemporaryRoot() / "offscreen-1366x768.json";
        std::ofstream(config) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                                     "logicalDpi": 96, "logicalBaseDpi": 96}]})";
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(config.string()));
    }
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
