#include "testing/e2e_support/mutter.h"

#include <filesystem>

namespace e2e {

bool MutterAvailable() {
    return !FindProgram("mutter").empty() && !FindProgram("dbus-run-session").empty() && QtWaylandAvailable();
}

MutterCompositor::MutterCompositor(XServer& server, const std::string& directory)
    : WaylandCompositor(server, directory, "mutter") {
    const QSize screen = server.screenSize();
    const std::string configuration = directory + "/mutter-config";
    std::filesystem::create_directories(configuration);
    // Its settings in memory and its monitor configuration in the test's
    // directory: nothing of the user's is read or written.
    start({"dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11", "--wayland-display=" + socket_},
          {"MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(screen.width()) + "x" + std::to_string(screen.height()),
           "GSETTINGS_BACKEND=memory", "XDG_CONFIG_HOME=" + configuration},
          [&] { return socketExists() && outputShown("mutter"); });
}

}  // namespace e2e
