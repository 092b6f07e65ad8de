#pragma once
// GNOME's compositor, mutter, nested on a private X server: the compositor of
// Debian's default desktop, without the shell around it (no panel, so a
// maximized window takes the whole screen).

#include <string>

#include "testing/e2e_support/wayland.h"

namespace e2e {

// True when mutter, the session bus it needs and Qt's Wayland platform
// plugin are installed.
bool MutterAvailable();

class MutterCompositor : public WaylandCompositor {
public:
    // Starts mutter on `server` (which runs no window manager of its own),
    // as a Wayland compositor, with Xwayland for X clients when
    // `withXwayland` (as a GNOME session runs it), with an output of the
    // screen's size and a session bus of its own; its socket, settings and
    // log go below `directory`. Throws when it does not come up in time.
    MutterCompositor(XServer& server, const std::string& directory, bool withXwayland = false);

    // What a GNOME session on this compositor gives the programs it starts:
    // both displays, the session's type and desktop, and no Qt platform of
    // the user's choosing. Needs Xwayland.
    std::vector<std::string> sessionEnvironment() const;

private:
    std::string xwaylandDisplay_;  // ":N"
    std::string xwaylandAuthority_;
};

}  // namespace e2e
