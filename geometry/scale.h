#pragma once
// The unit getSCALE: the window is designed for a screen 600 pixels high and
// every position and size is scaled by the real screen height over that.

namespace geometry {

// Screen height in pixels for which the design values hold.
constexpr int DesignHeight = 600;

// The design value scaled by screenHeight / DesignHeight: the product's
// integer part after rounding it to 15 significant digits. The rounding keeps
// products such as 90 * (840 / 600) = 125.99999999999999 at their true value
// 126 rather than truncating them to 125.
int ScaleToScreen(int design, int screenHeight);

}  // namespace geometry
