#pragma once
// The unit getSCALE: the window is designed for a screen 600 pixels high and
// every position and size is scaled by the real screen height over that, or
// by the height the window gets where that is less.

#include <optional>

namespace geometry {

// Screen height in pixels for which the design values hold.
constexpr int DesignHeight = 600;

// The design value scaled by screenHeight / DesignHeight: the product's
// integer part after rounding it to 15 significant digits. The rounding keeps
// products such as 90 * (840 / 600) = 125.99999999999999 at their true value
// 126 rather than truncating them to 125.
int ScaleToScreen(int design, int screenHeight);

// What a window gets of its screen, in outer heights (frame included).
struct WindowRoom {
    // The screen's height.
    int screen = DesignHeight;
    // The part of the screen that the desktop's panels leave to windows.
    int workArea = DesignHeight;
    // The window's height as it is now; none while it has no size yet.
    std::optional<int> window;
    // The program sizes the window (it is neither maximized nor full screen,
    // and the platform lets programs size their windows): it asks for no
    // more than the work area. Otherwise the window manager decides alone,
    // and a full-screen window gets the whole screen, panels and all.
    bool sizedByProgram = true;
};

// The height the controls are scaled by: the screen's, unless the window
// gets less of it (a desktop's panel, a window manager that gives it less),
// then the height it gets, so that the status line at the bottom stays
// inside it.
int LayoutHeight(const WindowRoom& room);

}  // namespace geometry
