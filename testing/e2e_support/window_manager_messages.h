#pragma once
// What a window manager asks of a client window, sent as the window manager
// sends it: the _NET_WM_PING that tells a live window from a frozen one, and
// the WM_DELETE_WINDOW of the close button. And a window of one colour laid
// over another, as a window dragged across it would be, to see whether the
// one below paints itself again once uncovered.

#include <QColor>
#include <QRect>
#include <chrono>
#include <optional>
#include <string>

#include "testing/e2e_support/x_server.h"

namespace e2e {

// An X connection of its own that watches the root window for the answers.
class WindowManagerMessages {
public:
    explicit WindowManagerMessages(const std::string& display);
    ~WindowManagerMessages();
    WindowManagerMessages(const WindowManagerMessages&) = delete;
    WindowManagerMessages& operator=(const WindowManagerMessages&) = delete;

    // Pings `window` and waits for its answer on the root window: how long it
    // took, or nothing when none came within `timeout`.
    std::optional<std::chrono::milliseconds> ping(WindowId window, std::chrono::milliseconds timeout);
    // What the close button of the window's frame sends.
    void requestClose(WindowId window);

private:
    _XDisplay* display_ = nullptr;
    long pings_ = 0;
};

// A window of `colour` over `area`, above every other, which the window
// manager leaves alone (override-redirect, as a menu or a tooltip). It shows
// while the object lives, or until hidden.
class CoveringWindow {
public:
    CoveringWindow(const std::string& display, const QRect& area, QColor colour);
    ~CoveringWindow();
    CoveringWindow(const CoveringWindow&) = delete;
    CoveringWindow& operator=(const CoveringWindow&) = delete;

    void hide();

private:
    _XDisplay* display_ = nullptr;
    WindowId window_ = 0;
};

}  // namespace e2e
