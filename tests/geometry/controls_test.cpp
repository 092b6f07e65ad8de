#include "geometry/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace {

using geometry::ComputeLayout;
using geometry::LayoutRow;

const LayoutRow& Row(const std::vector<LayoutRow>& layout, std::string_view control) {
    for (const LayoutRow& row : layout) {
        if (row.control == control) return row;
    }
    throw std::out_of_range(std::string(control));
}

// The layout follows the order of creation; activation places each control
// on its own, so no order of its own is needed.
TEST(ControlTable, NamesEveryControlOnceInCreationOrderAndPlacesEach) {
    const auto table = ComputeLayout(600);
    ASSERT_EQ(table.size(), 46u);
    EXPECT_EQ(table.front().control, "Image1");
    EXPECT_EQ(table.back().control, "ButtonCLOSEHELP");

    std::set<std::string_view> names;
    for (const LayoutRow& row : table) {
        EXPECT_TRUE(names.insert(row.control).second) << row.control << " appears twice";
        EXPECT_TRUE(row.left && row.top) << row.control << " must be placed";
    }
}

TEST(ControlTable, StacksTheThreeOperationPanelsExactlyOnTopOfEachOther) {
    const auto layout = ComputeLayout(600);
    for (std::string_view panel : {"GroupBox2", "GroupBox3"}) {
        EXPECT_EQ(Row(layout, panel).left, Row(layout, "GroupBox1").left) << panel;
        EXPECT_EQ(Row(layout, panel).top, Row(layout, "GroupBox1").top) << panel;
    }
}

TEST(ComputeLayout, LeavesTheDesignValuesAloneOnTheDesignScreen) {
    const auto layout = ComputeLayout(600);
    EXPECT_EQ(Row(layout, "Image1"), (LayoutRow{"Image1", 28, 80, 696, 8}));
    EXPECT_EQ(Row(layout, "GroupBox1"), (LayoutRow{"GroupBox1", 225, 305, 479, 144}));
    EXPECT_EQ(Row(layout, "Label10"), (LayoutRow{"Label10", std::nullopt, std::nullopt, 16, 6}));
}

TEST(ComputeLayout, ScalesEveryGivenPropertyByTheScreenHeightAndKeepsTheOthersEmpty) {
    const auto layout = ComputeLayout(768);
    const auto design = ComputeLayout(600);
    ASSERT_EQ(layout.size(), design.size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
        EXPECT_EQ(layout[i].control, design[i].control);
        EXPECT_EQ(layout[i].height.has_value(), design[i].height.has_value()) << layout[i].control;
        EXPECT_EQ(layout[i].width.has_value(), design[i].width.has_value()) << layout[i].control;
    }
    // Widths follow the screen height too, not the screen width.
    EXPECT_EQ(Row(layout, "Image1"), (LayoutRow{"Image1", 35, 102, 890, 10}));
    EXPECT_EQ(Row(layout, "Image3"), (LayoutRow{"Image3", 175, 175, 604, 10}));
    EXPECT_EQ(Row(layout, "StatusBar1"), (LayoutRow{"StatusBar1", std::nullopt, 1021, 1, 682}));
    EXPECT_EQ(Row(layout, "Label10"), (LayoutRow{"Label10", std::nullopt, std::nullopt, 20, 7}));
}

// ---- The scale on screens of every shape -------------------------------------

using geometry::LayoutScale;
using geometry::Scale;
using geometry::WindowRoom;

// How far right the controls of Panel1 reach.
int RightEdge(Scale scale) {
    int right = 0;
    for (const LayoutRow& row : ComputeLayout(scale)) {
        if (geometry::FindControl(row.control)->parent == "Panel1" && row.left && row.width)
            right = std::max(right, *row.left + *row.width);
    }
    return right;
}

struct ShapeCase {
    const char* what;
    WindowRoom room;
    Scale scale;
};

// Screens 4:3 or wider keep the layout by the height, down to the pixel,
// where the client area holds it; narrower ones, and client areas that a
// wide frame leaves too narrow, are laid out by the window's width.
TEST(LayoutScale, IsTheHeightsOnA4To3OrWiderWindowElseTheClientWidths) {
    // clang-format off
    const ShapeCase cases[] = {
        //  what                                        screen workArea window        program width  client
        {"the design screen",                          {600,   600,     600,          true,   800,   796},  Scale(600)},
        {"a 16:9 laptop",                              {768,   768,     768,          true,   1366,  1364}, Scale(768)},
        {"4:3",                                        {768,   768,     768,          true,   1024,  1022}, Scale(768)},
        {"4:3 below a panel: wider than 4:3",          {768,   768,     724,          true,   1024,  1022}, Scale(724)},
        {"5:4, an office monitor",                     {1024,  1024,    1024,         true,   1280,  1278}, Scale::ByWidth(1278)},
        {"a screen turned to portrait",                {1920,  1920,    1920,         true,   1080,  1078}, Scale::ByWidth(1078)},
        {"5:4 before the window has a size",           {1024,  1024,    std::nullopt, true,   1280,  std::nullopt}, Scale::ByWidth(1280)},
        {"5:4 with a frame wider than the screen",     {1024,  1024,    1034,         true,   1280,  1290}, Scale::ByWidth(1280)},
        {"4:3 in a frame with a wide drop shadow",     {768,   768,     768,          true,   1024,  948},  Scale::ByWidth(948)},
        {"16:9 in a frame with a wide drop shadow",    {768,   768,     768,          true,   1366,  1290}, Scale(768)},
    };
    // clang-format on
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Scale chosen = LayoutScale(c.room);
        EXPECT_EQ(chosen.size, c.scale.size);
        EXPECT_EQ(chosen.design, c.scale.design);
    }
}

// At 1280 x 1024 the height's layout needs 1,362 pixels in a window 1,278
// wide; by the width it needs 1,275.
TEST(LayoutScale, ShowsEveryControlOnScreensNarrowerThan4To3) {
    EXPECT_EQ(RightEdge(1024), 1362);
    struct Narrow {
        int width, height, client;
    };
    for (const Narrow& screen :
         {Narrow{1280, 1024, 1278}, Narrow{1080, 1920, 1070}, Narrow{1024, 800, 1014}, Narrow{600, 800, 590}}) {
        const Scale scale =
            LayoutScale({screen.height, screen.height, screen.height, true, screen.width, screen.client});
        EXPECT_LE(RightEdge(scale), screen.client) << screen.width << " x " << screen.height;
    }
}

// The preview's box stays 137 pixels whatever the scale; only the square the
// activation gives Image3 follows it.
TEST(ComputeLayout, ByTheWidthScalesEveryPropertyByTheWidthOver800) {
    const auto layout = ComputeLayout(Scale::ByWidth(1080));  // factor 1.35
    EXPECT_EQ(Row(layout, "Image1"), (LayoutRow{"Image1", 37, 108, 939, 10}));
    EXPECT_EQ(Row(layout, "Image3"), (LayoutRow{"Image3", 184, 184, 637, 10}));
    EXPECT_EQ(Row(layout, "StatusBar1"), (LayoutRow{"StatusBar1", std::nullopt, 1077, 1, 719}));
}

}  // namespace
