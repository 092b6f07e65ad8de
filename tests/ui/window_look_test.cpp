// The window's look on the screens it is used on: every caption of a label,
// a button or a panel is whole in the window's font, a screen narrower than
// 4:3 shows every control, and a window that gets less height than the
// screen's still shows its status line whole.
//
// The screen is 800 x 600 unless the test is started with --screen=WxH.

#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/controls.h"
#include "geometry/scale.h"
#include "tests/ui/form_fixture.h"
#include "ui/platform/group_box.h"
#include "ui/platform/status_line.h"

void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}

namespace test {
namespace {

std::string Describe(const QRect& r) { return testing::PrintToString(r); }

// A label's text where the label draws it, left-aligned in its contents.
QRect LabelTextRect(const QLabel& label) {
    const QFontMetrics metrics = label.fontMetrics();
    return {label.contentsRect().topLeft(), QSize(metrics.horizontalAdvance(label.text()), metrics.height())};
}

// A button's text, centred in the part of the button the style keeps for it.
QRect ButtonTextRect(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const QFontMetrics metrics = button.fontMetrics();
    QRect text(QPoint(), QSize(metrics.horizontalAdvance(button.text()), metrics.height()));
    text.moveCenter(contents.center());
    return text;
}

// Where a control draws its caption, in its own coordinates; empty for a
// control with no caption of its own.
std::optional<std::pair<QString, QRect>> CaptionOf(const QWidget& control) {
    if (qobject_cast<const ui::StatusLine*>(&control) != nullptr) return std::nullopt;  // a status, no caption
    if (const auto* label = qobject_cast<const QLabel*>(&control)) return {{label->text(), LabelTextRect(*label)}};
    if (const auto* button = qobject_cast<const QPushButton*>(&control))
        return {{button->text(), ButtonTextRect(*button)}};
    if (const auto* panel = qobject_cast<const ui::GroupBox*>(&control))
        return {{panel->title(), panel->captionRect()}};
    return std::nullopt;
}

// Every caption that is cut: one that does not fit its control, or whose
// control reaches past its parent's edge (a child is drawn only inside its
// parent). Hidden panels count: they show their captions when opened.
std::vector<std::string> CutCaptions(const QWidget& window) {
    std::vector<std::string> cuts;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        const auto caption = CaptionOf(*control);
        if (!caption) continue;
        const QString name = control->objectName();
        const auto [text, drawn] = *caption;
        const QRect inParent = drawn.translated(control->pos());
        if (!control->rect().contains(drawn)) {
            cuts.push_back(name.toStdString() + " \"" + text.toStdString() + "\" drawn at " + Describe(drawn) +
                           " in its own " + Describe(control->rect()));
        } else if (!control->parentWidget()->rect().contains(inParent)) {
            cuts.push_back(name.toStdString() + " \"" + text.toStdString() + "\" drawn at " + Describe(inParent) +
                           " in " + control->parentWidget()->objectName().toStdString() + " " +
                           Describe(control->parentWidget()->rect()));
        }
    }
    return cuts;
}

class WindowLook : public FormTest {
protected:
    void SetUp() override {
        makeFiles(volumeA() + "/pics", {"IMG_0001.JPG"});
        openForm(volumeA() + "/pics");
    }
};

// The window asks for a face with the design face's widths; the wider one
// the desktop would put in its place cuts the amend panel's caption and
// Label6's closing parenthesis at 800 x 600.
TEST_F(WindowLook, EveryCaptionIsWholeInTheWindowsFont) {
    SCOPED_TRACE("screen " + std::to_string(form().screen()->size().width()) + " x " +
                 std::to_string(form().screen()->size().height()));
    EXPECT_EQ(QFontInfo(control("Panel1")->font()).family(), control("Panel1")->font().family())
        << "the window's font is not installed; another face stands in";
    const std::vector<std::string> cuts = CutCaptions(form());
    EXPECT_TRUE(cuts.empty()) << testing::PrintToString(cuts);
    saveScreenshot(("look-" + std::to_string(form().screen()->size().height())).c_str());
}

// A screen 4:3 or wider keeps the layout by its height to the pixel; the
// status line keeps its design height on every screen. On a
// narrower one (1280 x 1024, a screen turned to portrait) that layout would
// reach past the window's right edge: it is laid out by the window's width
// over 800, and every control, the panels hidden at first too, lies inside
// the window and on the screen.
TEST_F(WindowLook, KeepsTheHeightsLayoutOn4To3OrWiderAndShowsEveryControlOnNarrowerScreens) {
    const QRect screen = form().screen()->geometry();
    SCOPED_TRACE("screen " + Describe(screen));
    const bool atLeast4To3 = screen.width() * geometry::DesignHeight >= screen.height() * geometry::DesignWidth;
    const geometry::Scale scale =
        atLeast4To3 ? geometry::Scale(screen.height()) : geometry::Scale::ByWidth(form().width());
    for (const geometry::LayoutRow& row : geometry::ComputeLayout(scale)) {
        const QRect placed = control(std::string(row.control).c_str())->geometry();
        // What the layout leaves alone keeps its design size, but for a
        // label, which sizes itself to its caption.
        const geometry::ControlRow& entry = *geometry::FindControl(row.control);
        const bool label =
            entry.kind == geometry::ControlKind::Label || entry.kind == geometry::ControlKind::ClickableLabel;
        const QSize kept = label ? placed.size() : QSize(entry.rect.width, entry.rect.height);
        EXPECT_EQ(placed, QRect(row.left.value_or(placed.left()), row.top.value_or(placed.top()),
                                row.width.value_or(kept.width()), row.height.value_or(kept.height())))
            << row.control;
    }
    if (atLeast4To3) return;

    const QWidget& panel = *control("Panel1");
    for (const geometry::ControlRow& row : geometry::Controls()) {
        if (row.parent != "Panel1") continue;
        const QRect inWindow = control(std::string(row.name).c_str())->geometry();
        const QRect onScreen(panel.mapToGlobal(inWindow.topLeft()), inWindow.size());
        EXPECT_TRUE(panel.rect().contains(inWindow))
            << row.name << " at " << Describe(inWindow) << " is cut by the window " << Describe(panel.rect());
        EXPECT_TRUE(screen.contains(onScreen)) << row.name << " at " << Describe(onScreen) << " is off the screen";
    }
}

// A desktop's 44-pixel panel and a window manager's 27-pixel title bar
// leave the window's client area 71 pixels short of the screen's height.
// Laid out by the screen's height, the status line would end below it.
TEST_F(WindowLook, AWindowThatGetsLessHeightShowsItsStatusLineWhole) {
    const int screenHeight = form().screen()->size().height();
    form().resize(form().width(), screenHeight - 71);
    const int given = form().frameGeometry().height();
    ASSERT_LT(given, screenHeight);

    // A screen narrower than 4:3 is laid out by the width whatever the height.
    const int screenWidth = form().screen()->size().width();
    const geometry::Scale scale = screenWidth * geometry::DesignHeight >= given * geometry::DesignWidth
                                      ? geometry::Scale(given)
                                      : geometry::Scale::ByWidth(form().width());
    EXPECT_EQ(control("StatusBar1")->y(), scale(533)) << "not laid out by the window's height";
    for (const char* name : {"StatusBar1", "GroupBox4"}) {
        EXPECT_TRUE(control("Panel1")->rect().contains(control(name)->geometry()))
            << name << " at " << Describe(control(name)->geometry()) << " is cut by the window's bottom at "
            << control("Panel1")->height();
    }
}

}  // namespace
}  // namespace test

namespace {

// Runs the tests on an offscreen screen of the given size, where one is given.
void UseScreen(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        int width = 0;
        int height = 0;
        if (std::sscanf(argv[i], "--screen=%dx%d", &width, &height) != 2) continue;
        const std::filesystem::path config =
            test::TemporaryRoot() / ("offscreen-" + std::to_string(width) + "x" + std::to_string(height) + ".json");
        std::ofstream(config) << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": )" << width
                              << R"(, "height": )" << height << R"(, "logicalDpi": 96, "logicalBaseDpi": 96}]})";
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray::fromStdString(config.string()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    UseScreen(argc, argv);
    return RUN_ALL_TESTS();
}
