#pragma once
// The unit getSCALE: the window is designed for a screen 600 pixels high and
// every position and size is scaled by the real screen height over that, or
// by the height the window gets where that is less. A screen narrower than
// 4:3 (800 x 600), or a frame that takes much of the width, would cut the
// window's right side off: there the scale is the window's width over 800
// instead.

#include <optional>

namespace geometry {

// Screen height in pixels for which the design values hold.
constexpr int DesignHeight = 600;
// The width of that screen (4:3): the design's controls reach to its right
// edge.
constexpr int DesignWidth = 800;

// The design value scaled by screenHeight / DesignHeight: the product's
// integer part after rounding it to 15 significant digits. The rounding keeps
// products such as 90 * (840 / 600) = 125.99999999999999 at their true value
// 126 rather than truncating them to 125.
int ScaleToScreen(int design, int screenHeight);

// A scale factor, as `size` pixels for every `design` pixels: by a height
// (over DesignHeight) or by a width (over DesignWidth).
struct Scale {
    // By a height, as the design scales: the factor height / DesignHeight.
    constexpr Scale(int height) : size(height), design(DesignHeight) {}  // NOLINT(google-explicit-constructor)
    static constexpr Scale ByWidth(int width) { return Scale(width, DesignWidth); }

    // The design value scaled, by the same rule as ScaleToScreen.
    int operator()(int value) const;

    int size;
    int design;

    friend bool operator==(const Scale&, const Scale&) = default;

private:
    constexpr Scale(int size, int design) : size(size), design(design) {}
};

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
    // The screen's width, and the width of the window's client area, where
    // the controls are (the frame's borders taken off); none while the
    // window has no size yet, when it is to get the screen's.
    int screenWidth = DesignWidth;
    std::optional<int> clientWidth = std::nullopt;
};

// The height the controls are scaled by: the screen's, unless the window
// gets less of it (a desktop's panel, a window manager that gives it less),
// then the height it gets, so that the status line at the bottom stays
// inside it.
int LayoutHeight(const WindowRoom& room);

}  // namespace geometry
