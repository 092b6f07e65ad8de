/*
 * Plays the window manager's part towards client windows, and can lay a plain coloured window over
 * them. Each object holds its own X connection from Open, which throws instead of returning null,
 * so the destructors close it unchecked. Both kinds of message leave through SendProtocol; a ping
 * then waits on the same connection, where the constructor selected the root window's events.
 */
#include "testing/e2e_support/window_manager_messages.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <stdexcept>

namespace e2e {
namespace {

_XDisplay* Open(const std::string& display) {
    _XDisplay* opened = XOpenDisplay(display.c_str());
    if (opened == nullptr) throw std::runtime_error("cannot connect to X display " + display);
    return opened;
}

// A WM_PROTOCOLS message to `window`, as ICCCM and EWMH have window managers
// send them: to the client that made the window, with no event mask.
void SendProtocol(Display* display, Window window, const char* protocol, long second, long third) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, protocol, False));
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only fills Xlib's output buffer; requestClose makes no further call, so without
    // the flush its message could stay there.
    XFlush(display);
}

}  // namespace

WindowManagerMessages::WindowManagerMessages(const std::string& display) : display_(Open(display)) {
    // A client answers a ping by sending it back to the root window, to
    // whoever selected structure events there.
    XSelectInput(display_, DefaultRootWindow(display_), StructureNotifyMask | SubstructureNotifyMask);
    XSync(display_, False);
}

WindowManagerMessages::~WindowManagerMessages() { XCloseDisplay(display_); }

std::optional<std::chrono::milliseconds> WindowManagerMessages::ping(WindowId window,
                                                                     std::chrono::milliseconds timeout) {
    // The timestamp field tells this ping's answer from an earlier one's.
    const long stamp = ++pings_;
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
    const auto sent = std::chrono::steady_clock::now();
    SendProtocol(display_, window, "_NET_WM_PING", stamp, static_cast<long>(window));
    const auto deadline = sent + timeout;
    for (;;) {
        // The queue must be emptied before poll: Xlib may already have read the answer off the
        // socket, where poll would not see it. Other root events are dropped here.
        while (XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == protocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == stamp &&
                static_cast<WindowId>(event.xclient.data.l[2]) == window)
                return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // The cast cuts 3.7 ms to 3, so one is added to sleep up to 4 ms. Why poll returned does
        // not matter: the loop checks queue and clock again.
        pollfd connection{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
        ::poll(&connection, 1, static_cast<int>(left.count()) + 1);
    }
}

void WindowManagerMessages::requestClose(WindowId window) {
    SendProtocol(display_, window, "WM_DELETE_WINDOW", CurrentTime, 0);
}

CoveringWindow::CoveringWindow(const std::string& display, const QRect& area, QColor colour) : display_(Open(display)) {
    const Window root = DefaultRootWindow(display_);
    // Dropping the alpha turns opaque red 0xFFFF0000 into 0xFF0000, used directly as a pixel
    // value; this presumes a TrueColor screen with red in the high byte.
    const unsigned long pixel = static_cast<unsigned long>(colour.rgb() & 0xFFFFFFu);
    window_ = XCreateSimpleWindow(display_, root, area.x(), area.y(), static_cast<unsigned>(area.width()),
                                  static_cast<unsigned>(area.height()), 0, pixel, pixel);
    XSetWindowAttributes attributes{};
    // Has to be set before mapping, when a window manager would otherwise intercept the request.
    attributes.override_redirect = True;
    XChangeWindowAttributes(display_, window_, CWOverrideRedirect, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
}

CoveringWindow::~CoveringWindow() {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void CoveringWindow::hide() {
    // After the sync the server has unmapped the window, but the clients below may not have
    // repainted yet.
    XUnmapWindow(display_, window_);
    XSync(display_, False);
}

}  // namespace e2e
