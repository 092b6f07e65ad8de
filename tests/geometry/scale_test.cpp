#include "geometry/scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "geometry/controls.h"

namespace {

using geometry::ScaleToScreen;

struct Example {
    int design;
    int screenHeight;
    int scaled;
};

TEST(ScaleToScreen, GivesTheKnownValues) {
    const Example examples[] = {
        {90, 840, 126},   // the double product is 125.99999999999999
        {8, 1024, 13},    // 13.6533333333333
        {145, 480, 116},  // 116 exactly at factor 0.8
        {28, 768, 35},    // 35.84
        {80, 768, 102},   // 102.4
        {696, 768, 890},  // 890.88
        {8, 768, 10},     // 10.24
        {137, 768, 175},  // 175.36
        {533, 600, 533},  // the design screen leaves every value alone
        {0, 1080, 0},
    };
    for (const auto& [design, screenHeight, scaled] : examples) {
        EXPECT_EQ(ScaleToScreen(design, screenHeight), scaled) << design << " on a screen " << screenHeight << " high";
    }
}

// Rounding to 15 digits before dropping the fraction gives the exact
// quotient design * height / 600, rounded down, for every value a screen can
// produce: the double product strays from the true quotient by far less than
// a unit in the 15th digit, and a quotient that is not whole lies at least
// 1/600 away from the next whole number (1/800 for a width). Exact integer
// arithmetic is thus an independent reference; truncating the double product
// fails it (90 at 840).
TEST(ScaleToScreen, AgreesWithExactArithmeticOverAWideGrid) {
    std::set<int> designs;
    for (int design = 0; design <= 1000; ++design) designs.insert(design);
    for (const auto& row : geometry::ComputeLayout(geometry::DesignHeight)) {
        for (const auto& value : {row.height, row.width, row.left, row.top}) {
            if (value) designs.insert(*value);
        }
    }

    int mismatches = 0;
    for (int screen = 200; screen <= 4320; ++screen) {
        for (const int design : designs) {
            const std::int64_t byHeight = std::int64_t{design} * screen / geometry::DesignHeight;
            if (ScaleToScreen(design, screen) != byHeight && ++mismatches <= 10) {
                ADD_FAILURE() << design << " on a screen " << screen << " high gives " << ScaleToScreen(design, screen)
                              << ", expected " << byHeight;
            }
            const std::int64_t byWidth = std::int64_t{design} * screen / geometry::DesignWidth;
            if (geometry::Scale::ByWidth(screen)(design) != byWidth && ++mismatches <= 10) {
                ADD_FAILURE() << design << " in a window " << screen << " wide gives "
                              << geometry::Scale::ByWidth(screen)(design) << ", expected " << byWidth;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ScaleToScreen, SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(ScaleToScreen(2'000'000'000, 6000), std::numeric_limits<int>::max());
    EXPECT_EQ(ScaleToScreen(-2'000'000'000, 6000), std::numeric_limits<int>::min());
}

struct RoomCase {
    const char* what;
    geometry::WindowRoom room;
    int layoutHeight;
};

TEST(LayoutHeight, IsTheScreensUnlessTheWindowGetsLess) {
    const RoomCase cases[] = {
        {"the design screen", {600, 600, 600, true}, 600},
        {"all of the screen", {768, 768, 768, true}, 768},
        {"before the window has a size", {768, 768, std::nullopt, true}, 768},
        // A frame whose drop shadow reaches past the screen gets no more.
        {"a frame taller than the screen", {768, 768, 832, true}, 768},
        // A 44-pixel panel: the program asks for the work area only.
        {"a panel", {768, 724, std::nullopt, true}, 724},
        {"a panel the window still covers", {768, 724, 768, true}, 724},
        {"a window manager that gives less", {768, 768, 697, true}, 697},
        {"a maximized window", {768, 724, 700, false}, 700},
        {"maximized, before the window manager has sized it", {768, 724, std::nullopt, false}, 724},
        {"full screen over the panel", {768, 724, 768, false}, 768},
        {"a nonsense height", {768, 768, 0, false}, 768},
    };
    for (const auto& [what, room, layoutHeight] : cases) {
        EXPECT_EQ(geometry::LayoutHeight(room), layoutHeight) << what;
    }
}

// The desktop of the report: a 44-pixel panel on a 768-pixel screen leaves
// a window of 724, 697 of it below the title bar. Laid out by the screen's
// height, the status line ends below that; by the window's, inside it.
TEST(LayoutHeight, KeepsTheStatusLineInsideAWindowBelowAPanel) {
    constexpr int kClientHeight = 697;
    constexpr int kStatusLineHeight = 19;
    const auto statusLineBottom = [](int layoutHeight) {
        for (const auto& row : geometry::ComputeLayout(layoutHeight)) {
            if (row.control == "StatusBar1") return *row.top + kStatusLineHeight;
        }
        return -1;
    };
    EXPECT_GT(statusLineBottom(768), kClientHeight);
    EXPECT_LE(statusLineBottom(geometry::LayoutHeight({768, 724, 724, true})), kClientHeight);
}

}  // namespace
