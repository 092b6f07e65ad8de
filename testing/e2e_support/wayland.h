#pragma once
// What the native Wayland sessions of the end-to-end tests share: a
// compositor (weston or GNOME's mutter) whose output is one X window on a
// private X server, so that xdotool's input reaches its clients and a grab of
// the X screen shows what its user sees; and the program's own protocol
// trace, which tells which of its windows are shown and which has the
// keyboard.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/e2e_support/process.h"
#include "testing/e2e_support/x_server.h"

namespace e2e {

// True when Qt's Wayland platform plugin (qt6-wayland) is installed.
bool QtWaylandAvailable();

class WaylandCompositor {
public:
    virtual ~WaylandCompositor();
    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    // What a Qt program needs to run as a native client of this compositor.
    std::vector<std::string> clientEnvironment() const;
    const std::string& logFile() const { return logFile_; }

protected:
    // The compositor `name` ("weston"): its socket, runtime directory and
    // log go below `directory`.
    WaylandCompositor(XServer& server, const std::string& directory, const std::string& name);

    // Starts the compositor and waits until `ready` holds. Then brings the
    // compositor's pointer into step with the X server's. Throws with the
    // log's tail when the compositor ends or is not ready in time.
    void start(std::vector<std::string> argv, std::vector<std::string> environment, const std::function<bool()>& ready);
    bool socketExists() const;
    // True when the compositor's output window covers the X screen.
    bool outputShown(std::string_view windowTitle) const;

    XServer& server_;
    const std::string name_;
    const std::string runtimeDirectory_;
    const std::string socket_;
    const std::string logFile_;

private:
    void bringPointerIntoStep();

    std::unique_ptr<ChildProcess> process_;
};

// The top-level windows of a Wayland client as its protocol trace
// (WAYLAND_DEBUG=client, written to its log) shows them: which exist, by
// title, which the compositor has shown, and which one it has given the
// keyboard. Reads the log from `offset` on, as it grows.
class ToplevelTrace {
public:
    explicit ToplevelTrace(std::string logFile, std::uintmax_t offset = 0);

    // A top-level window titled `title` exists (created and not yet gone).
    bool exists(std::string_view title);
    // The title of the top-level window that has the keyboard focus and is on
    // screen (the compositor has told a frame of it done); empty when none is.
    std::string focused();

private:
    void update();
    void apply(std::string_view line);

    std::string logFile_;
    std::uintmax_t offset_;
    std::map<std::string, std::string> surfaceOfXdgSurface_;  // object ids, as "xdg_surface@12" -> "wl_surface@9"
    std::map<std::string, std::string> surfaceOfToplevel_;
    std::map<std::string, std::string> titleOfSurface_;  // the surfaces of the existing top-level windows
    std::map<std::string, std::string> surfaceOfFrameCallback_;
    std::set<std::string> shownSurfaces_;
    std::string focusedSurface_;
};

}  // namespace e2e
