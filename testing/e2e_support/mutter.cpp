#include "testing/e2e_support/mutter.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {

bool MutterAvailable() {
    return !FindProgram("mutter").empty() && !FindProgram("dbus-run-session").empty() && QtWaylandAvailable();
}

MutterCompositor::MutterCompositor(XServer& server, const std::string& directory, bool withXwayland)
    : WaylandCompositor(server, directory, "mutter") {
    const QSize screen = server.screenSize();
    const std::string configuration = directory + "/mutter-config";
    std::filesystem::create_directories(configuration);
    // Its settings in memory and its monitor configuration in the test's
    // directory: nothing of the user's is read or written.
    std::vector<std::string> argv{"dbus-run-session", "--", "mutter", "--nested", "--wayland"};
    if (!withXwayland) argv.push_back("--no-x11");
    argv.push_back("--wayland-display=" + socket_);
    start(argv,
          {"MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(screen.width()) + "x" + std::to_string(screen.height()),
           "GSETTINGS_BACKEND=memory", "XDG_CONFIG_HOME=" + configuration},
          [&] { return socketExists() && outputShown("mutter"); });
    if (!withXwayland) return;
    // Mutter starts Xwayland when the first X client connects, and tells
    // its display at once: "Using public X11 display :1, (using :2 for
    // managed services)". Its clients need the authority file it wrote.
    const auto xwaylandKnown = [&] {
        std::ifstream log(logFile_);
        const std::string marker = "Using public X11 display ";
        for (std::string line; std::getline(log, line);)
            if (const std::size_t at = line.find(marker); at != std::string::npos)
                xwaylandDisplay_ = line.substr(at + marker.size(), line.find(',', at) - at - marker.size());
        for (const auto& entry : std::filesystem::directory_iterator(runtimeDirectory_))
            if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth."))
                xwaylandAuthority_ = entry.path().string();
        return !xwaylandDisplay_.empty() && !xwaylandAuthority_.empty();
    };
    if (!WaitUntil(xwaylandKnown, 20s)) throw std::runtime_error("mutter offered no Xwayland:\n" + LogTail(logFile_));
}

std::vector<std::string> MutterCompositor::sessionEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtimeDirectory_,
            "WAYLAND_DISPLAY=" + socket_,
            "DISPLAY=" + xwaylandDisplay_,
            "XAUTHORITY=" + xwaylandAuthority_,
            "XDG_SESSION_TYPE=wayland",
            "XDG_CURRENT_DESKTOP=GNOME",
            "QT_QPA_PLATFORM="};
}

}  // namespace e2e
