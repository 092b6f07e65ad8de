#pragma once
// Debian's Wayland compositor, weston, on a private X server, with its
// desktop shell (a panel along the top of the screen) and, for X clients,
// optionally Xwayland.

#include <string>

#include "testing/e2e_support/wayland.h"

namespace e2e {

// True when weston and Qt's Wayland platform plugin are installed.
bool WestonAvailable();
// True when weston can also serve X clients (Xwayland is installed).
bool XwaylandAvailable();

class WestonCompositor : public WaylandCompositor {
public:
    // Starts weston on `server` (which runs no window manager of its own),
    // with no animations, and with Xwayland for X clients when
    // `withXwayland`; its socket, configuration and log go below
    // `directory`. Ready once its desktop shell is: weston takes the area a
    // maximized window gets from the shell's panel at the moment the window
    // is maximized, and tells the window no other when the panel comes later.
    // Throws when it does not come up in time. At `scale` 2 its output
    // (the X screen, whole) has two device pixels to a logical one, as a
    // desktop at 200 %.
    WestonCompositor(XServer& server, const std::string& directory, bool withXwayland = false, int scale = 1);

    // ":N", the X display on which weston's window manager frames X clients;
    // empty without Xwayland.
    const std::string& xwaylandDisplay() const { return xwaylandDisplay_; }

private:
    std::string xwaylandDisplay_;
};

}  // namespace e2e
