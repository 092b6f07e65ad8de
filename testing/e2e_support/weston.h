#pragma once
// Debian's Wayland compositor, weston, on a private X server: its X11
// backend shows the compositor's output in one X window that covers the
// screen, so that xdotool's input reaches the Wayland clients and a grab of
// the X screen shows what a user of the compositor sees.

#include <memory>
#include <string>
#include <vector>

#include "testing/e2e_support/process.h"
#include "testing/e2e_support/x_server.h"

namespace e2e {

// True when weston and Qt's Wayland platform plugin are installed.
bool WestonAvailable();
// True when weston can also serve X clients (Xwayland is installed).
bool XwaylandAvailable();

class WestonCompositor {
public:
    // Starts weston on `server` (which runs no window manager of its own),
    // with its desktop shell and no animations, and with Xwayland for X
    // clients when `withXwayland`; its socket, configuration and log go below
    // `directory`. Throws when it does not come up in time.
    WestonCompositor(XServer& server, const std::string& directory, bool withXwayland = false);
    ~WestonCompositor();
    WestonCompositor(const WestonCompositor&) = delete;
    WestonCompositor& operator=(const WestonCompositor&) = delete;

    // What a Qt program needs to run as a native client of this compositor.
    std::vector<std::string> clientEnvironment() const;
    const std::string& logFile() const { return logFile_; }
    // ":N", the X display on which weston's window manager frames X clients;
    // empty without Xwayland.
    const std::string& xwaylandDisplay() const { return xwaylandDisplay_; }

private:
    std::string runtimeDirectory_;
    std::string logFile_;
    std::string xwaylandDisplay_;
    std::unique_ptr<ChildProcess> weston_;
};

}  // namespace e2e
