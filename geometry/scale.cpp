#include "geometry/scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace geometry {

namespace {

// The value as the decimal text of at most 15 significant digits and read
// back. std::to_chars ignores the locale, so a decimal comma in the user's
// environment cannot change the result.
double RoundTo15Digits(double value) {
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::general, 15);
    double rounded = value;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

int SaturateToInt(double value) {
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    if (value <= lowest) return std::numeric_limits<int>::min();
    if (value >= highest) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace

int ScaleToScreen(int design, int screenHeight) { return Scale(screenHeight)(design); }

int Scale::operator()(int value) const {
    const double factor = static_cast<double>(size) / design;
    const double product = value * factor;
    // Dropping the fraction of the rounded text keeps the digits before the
    // decimal separator, which is truncation toward zero.
    return SaturateToInt(std::trunc(RoundTo15Digits(product)));
}

int LayoutHeight(const WindowRoom& room) {
    int gets = room.window.value_or(room.workArea);
    if (room.sizedByProgram) gets = std::min(gets, room.workArea);
    if (gets <= 0) return room.screen;  // no room known: the screen's, as designed
    return std::min(room.screen, gets);
}

}  // namespace geometry
