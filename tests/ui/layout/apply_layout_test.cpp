#include "ui/layout/apply_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QString>
#include <QWidget>
#include <map>
#include <string>

#include "geometry/layout_table.h"

namespace {

using geometry::LayoutRow;

// Where the window's controls sit: the panels hold their own controls, so
// the test also shows that Left and Top are taken relative to the parent.
const std::map<std::string_view, std::string_view> Parents = {
    {"Label2", "GroupBox1"}, {"Edit1", "GroupBox1"},     {"ButtonSTARTRENAME", "GroupBox1"},
    {"Label4", "GroupBox2"}, {"MaskEdit2", "GroupBox2"}, {"ButtonCANCELCHANGE", "GroupBox2"},
    {"Label9", "GroupBox3"}, {"MaskEdit4", "GroupBox3"}, {"ButtonCANCELAMENDHEAD", "GroupBox3"},
    {"Memo1", "GroupBox4"},  {"Image2", "GroupBox4"},    {"ButtonCLOSEHELP", "GroupBox4"},
};

// A control's geometry before activation: deliberately off every value of
// the table, so an untouched property shows as itself.
const QRect Before(3, 5, 41, 17);

QString Name(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// A tree of plain widgets named like the main window's controls: a window,
// the panel Panel1 in it, and every control of the table on its parent.
class PlainWindow {
public:
    explicit PlainWindow(bool withImage3 = true) {
        window.setObjectName("FormTFHRNFMENU");
        window.move(1, 0);
        auto* panel = new QWidget(&window);
        panel->setObjectName("Panel1");
        for (const LayoutRow& row : geometry::LayoutTable()) {
            if (row.control == "Image3" && !withImage3) continue;
            const auto parent = Parents.find(row.control);
            QWidget* owner = parent == Parents.end() ? panel : control(parent->second);
            auto* widget = new QWidget(owner);
            widget->setObjectName(Name(row.control));
            widget->setGeometry(Before);
        }
    }
    QWidget* control(std::string_view name) { return window.findChild<QWidget*>(Name(name)); }

    QWidget window;
};

QRect Expected(const LayoutRow& row) {
    QRect frame = Before;
    if (row.height) frame.setHeight(*row.height);
    if (row.width) frame.setWidth(*row.width);
    if (row.left) frame.moveLeft(*row.left);
    if (row.top) frame.moveTop(*row.top);
    return frame;
}

class ApplyLayoutTest : public testing::TestWithParam<QSize> {};

TEST_P(ApplyLayoutTest, FillsTheScreenAndPlacesEveryControlOfTheTable) {
    const QSize screen = GetParam();
    PlainWindow tree;
    ApplyLayout(tree.window, screen);

    EXPECT_EQ(tree.window.size(), screen);
    EXPECT_EQ(tree.window.pos(), QPoint(1, 0)) << "the window keeps its position";
    for (const LayoutRow& row : geometry::ComputeLayout(screen.height())) {
        EXPECT_EQ(tree.control(row.control)->geometry(), Expected(row)) << row.control;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ApplyLayoutTest, testing::Values(QSize(800, 600), QSize(1024, 768)),
                         [](const auto& info) { return std::to_string(info.param.height()); });

TEST(ApplyLayout, OnTheDesignScreenGivesTheDesignValuesRelativeToTheParent) {
    PlainWindow tree;
    ApplyLayout(tree.window, QSize(800, 600));
    EXPECT_EQ(tree.control("GroupBox1")->geometry(), QRect(479, 144, 305, 225));
    EXPECT_EQ(tree.control("ButtonSTARTRENAME")->geometry(), QRect(160, 182, 120, 32));
    EXPECT_EQ(tree.control("Label10")->geometry(), QRect(16, 6, 41, 17)) << "labels keep their own size";
    EXPECT_EQ(tree.control("StatusBar1")->geometry(), QRect(1, 533, 798, 17)) << "the status line keeps its height";
}

TEST(ApplyLayout, ScalesByTheScreenHeightOnly) {
    PlainWindow tree;
    ApplyLayout(tree.window, QSize(1920, 768));
    EXPECT_EQ(tree.control("Image1")->geometry(), QRect(890, 10, 102, 35));
    EXPECT_EQ(tree.control("Image3")->geometry(), QRect(604, 10, 175, 175));
    EXPECT_EQ(tree.control("Label2")->geometry(), QRect(20, 30, 41, 17));
}

TEST(ApplyLayout, RunningAgainUndoesTheSizeThePreviewGaveImage3) {
    PlainWindow tree;
    ApplyLayout(tree.window, QSize(1024, 768));
    tree.control("Image3")->resize(137, 91);
    ApplyLayout(tree.window, QSize(1024, 768));
    EXPECT_EQ(tree.control("Image3")->size(), QSize(175, 175));
}

TEST(ApplyLayout, SkipsControlsTheTreeDoesNotHaveAndReportsThem) {
    PlainWindow complete;
    EXPECT_TRUE(MissingLayoutControls(complete.window).empty());

    PlainWindow partial(/*withImage3=*/false);
    ApplyLayout(partial.window, QSize(1024, 768));
    EXPECT_EQ(partial.control("ButtonEXIT")->geometry(), QRect(851, 604, 115, 40)) << "rows after the gap still apply";
    EXPECT_EQ(MissingLayoutControls(partial.window), std::vector<std::string_view>{"Image3"});
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
