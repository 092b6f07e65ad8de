#pragma once
// A private X server (Xvfb) on a free display, optionally with a window
// manager (openbox, or Xfce's xfwm4) so that focus and activation behave as
// on a desktop, and a client connection to watch what is on its screen.

#include <QImage>
#include <QRect>
#include <QSize>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/e2e_support/process.h"

struct _XDisplay;

namespace e2e {

// An X window id. Xlib stays inside the harness: its macros (None, Bool,
// Status) clash with Qt and GoogleTest.
using WindowId = unsigned long;

// True when Xvfb can be started on this machine.
bool XvfbAvailable();
// True when xfwm4 and the session bus it reads its settings over are
// installed.
bool Xfwm4Available();

class XConnection;

class XServer {
public:
    // Bare: no window manager at all (the windows are never activated).
    // Xfwm4 runs without its compositor, with a session bus of its own for
    // its settings (kept in the log directory, at their defaults).
    enum class WindowManager { Bare, Openbox, Xfwm4 };

    // Starts the server with one screen of `screen` pixels and 24-bit colour,
    // and the window manager; logs go below `logDirectory`. Throws when the
    // server or the window manager does not come up in time.
    XServer(QSize screen, WindowManager windowManager, const std::string& logDirectory);
    ~XServer();

    // ":N"
    const std::string& display() const { return display_; }
    QSize screenSize() const { return screen_; }
    // DISPLAY for a client of this server.
    std::vector<std::string> clientEnvironment() const { return {"DISPLAY=" + display_}; }
    XConnection& connection() { return *connection_; }

private:
    QSize screen_;
    std::string display_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<XConnection> connection_;
    std::unique_ptr<ChildProcess> windowManager_;
};

// Frame sizes a window manager puts around a client window.
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// An Xlib connection that reads the server's window tree and screen. Only
// observes: input goes through xdotool, as a user's would.
class XConnection {
public:
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* display() const { return display_; }
    WindowId root() const;

    // The viewable windows whose title is exactly `title`.
    std::vector<WindowId> viewableWindows(std::string_view title);
    // A window's client area, in screen coordinates.
    QRect clientRect(WindowId window);
    // The window with the window manager's frame around it.
    QRect frameRect(WindowId window);
    FrameExtents frameExtents(WindowId window);
    // The window that has the keyboard focus, or the one it lies in.
    WindowId focusWindow();
    // The window the window manager has made active (_NET_ACTIVE_WINDOW); 0
    // when none.
    WindowId activeWindow();
    // The process that made a window, as its _NET_WM_PID says; 0 when it
    // says none.
    long windowPid(WindowId window);
    // A window's id, title, process and whether it is viewable, for a
    // failure message.
    std::string describe(WindowId window);
    bool windowManagerRunning();
    // Whether the window manager has got to its event loop: it has answered
    // a request for the frame extents of a window that is never shown.
    bool windowManagerAnswers(std::chrono::milliseconds timeout);
    // The screen's content (the root window's, which with a plain X server
    // and no compositor is what a user sees).
    QImage grab(const QRect& area);
    QImage grabScreen();

private:
    std::string title(WindowId window);
    void collectViewable(WindowId parent, std::string_view title, std::vector<WindowId>& found);

    _XDisplay* display_ = nullptr;
};

}  // namespace e2e
