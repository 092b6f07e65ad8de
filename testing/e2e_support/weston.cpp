#include "testing/e2e_support/weston.h"

#include <fstream>
#include <optional>
#include <stdexcept>

namespace e2e {
namespace {

// Windows open and close at once, so that screenshots show the end state;
// no on-screen keyboard comes up over the window when a field takes the
// focus (the tests type with the X keyboard).
constexpr const char* kConfiguration =
    "[input-method]\n"
    "path=\n"
    "[shell]\n"
    "animation=none\n"
    "close-animation=none\n"
    "startup-animation=none\n"
    "focus-animation=none\n";

// What follows `marker` on the first line of weston's log that holds it;
// nothing while none does.
std::optional<std::string> LoggedAfter(const std::string& log, const std::string& marker) {
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) return line.substr(at + marker.size());
    }
    return std::nullopt;
}

}  // namespace

bool XwaylandAvailable() { return WestonAvailable() && !FindProgram("Xwayland").empty(); }

bool WestonAvailable() { return !FindProgram("weston").empty() && QtWaylandAvailable(); }

WestonCompositor::WestonCompositor(XServer& server, const std::string& directory, bool withXwayland, int scale)
    : WaylandCompositor(server, directory, "weston") {
    const std::string configuration = directory + "/weston.ini";
    std::ofstream(configuration) << "[core]\nidle-time=0\n"
                                 << (withXwayland ? "xwayland=true\n" : "") << kConfiguration;
    const QSize screen = server.screenSize();
    // The clients weston starts itself inherit its environment (Xwayland
    // too): its desktop shell traces its protocol into weston's log, and says
    // there when its panel and background are up ("desktop_ready").
    // The x11 backend's width and height are the output's in logical pixels.
    start({"weston", "--backend=x11-backend.so", "--width=" + std::to_string(screen.width() / scale),
           "--height=" + std::to_string(screen.height() / scale), "--scale=" + std::to_string(scale),
           "--socket=" + socket_, "--config=" + configuration},
          {"WAYLAND_DEBUG=client"}, [&] {
              return socketExists() && outputShown("Weston Compositor - screen0") &&
                     LoggedAfter(logFile_, ".desktop_ready(").has_value();
          });
    const auto xDisplayLogged = [&] {  // "xserver listening on display :1"
        xwaylandDisplay_ = LoggedAfter(logFile_, "xserver listening on display ").value_or("");
        return !xwaylandDisplay_.empty();
    };
    if (withXwayland && !WaitUntil(xDisplayLogged, 20s))
        throw std::runtime_error("weston started no Xwayland:\n" + LogTail(logFile_));
}

}  // namespace e2e
