#include "testing/e2e_support/weston.h"

#include <sys/stat.h>

#include <QLibraryInfo>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

constexpr const char* kSocket = "wayland-e2e";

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

// The display weston's log names for its X server: "xserver listening on
// display :1".
std::string LoggedXDisplay(const std::string& log) {
    std::ifstream file(log);
    const std::string marker = "xserver listening on display ";
    for (std::string line; std::getline(file, line);) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) return line.substr(at + marker.size());
    }
    return {};
}

}  // namespace

bool XwaylandAvailable() { return WestonAvailable() && !FindProgram("Xwayland").empty(); }

bool WestonAvailable() {
    const std::filesystem::path plugin =
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms" /
        "libqwayland-generic.so";
    return !FindProgram("weston").empty() && std::filesystem::exists(plugin);
}

WestonCompositor::WestonCompositor(XServer& server, const std::string& directory, bool withXwayland)
    : runtimeDirectory_(directory + "/runtime"), logFile_(directory + "/weston.log") {
    std::filesystem::create_directories(runtimeDirectory_);
    ::chmod(runtimeDirectory_.c_str(), 0700);  // Wayland clients insist on it
    const std::string configuration = directory + "/weston.ini";
    std::ofstream(configuration) << "[core]\nidle-time=0\n"
                                 << (withXwayland ? "xwayland=true\n" : "") << kConfiguration;

    std::vector<std::string> environment = server.clientEnvironment();
    environment.push_back("XDG_RUNTIME_DIR=" + runtimeDirectory_);
    const QSize screen = server.screenSize();
    weston_ = std::make_unique<ChildProcess>(Launch{
        .argv = {"weston", "--backend=x11-backend.so", "--width=" + std::to_string(screen.width()),
                 "--height=" + std::to_string(screen.height()), "--socket=" + std::string(kSocket),
                 "--config=" + configuration},
        .environment = environment,
        .logFile = logFile_,
    });
    // Up once it accepts clients and shows its output on the X screen.
    const std::string socket = runtimeDirectory_ + "/" + kSocket;
    const bool up = WaitUntil(
        [&] {
            return !weston_->running() || (std::filesystem::exists(socket) &&
                                           !server.connection().viewableWindows("Weston Compositor - screen0").empty());
        },
        30s);
    if (!up || !weston_->running()) throw std::runtime_error("weston did not start:\n" + LogTail(logFile_));
    if (withXwayland && !WaitUntil([&] { return !(xwaylandDisplay_ = LoggedXDisplay(logFile_)).empty(); }, 20s))
        throw std::runtime_error("weston started no Xwayland:\n" + LogTail(logFile_));
}

WestonCompositor::~WestonCompositor() = default;

std::vector<std::string> WestonCompositor::clientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtimeDirectory_, "WAYLAND_DISPLAY=" + std::string(kSocket),
            "QT_QPA_PLATFORM=wayland"};
}

}  // namespace e2e
