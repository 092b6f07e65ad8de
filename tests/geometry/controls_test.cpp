#include "geometry/controls.h"

#include <gtest/gtest.h>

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

}  // namespace
