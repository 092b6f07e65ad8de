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
    // as a Wayland compositor only (no Xwayland), with an output of the
    // screen's size and a session bus of its own; its socket, settings and
    // log go below `directory`. Throws when it does not come up in time.
    MutterCompositor(XServer& server, const std::string& directory);
};

}  // namespace e2e
