#include "testing/e2e_support/wayland.h"

#include <sys/stat.h>

#include <QLibraryInfo>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

// The objects a trace line names among its arguments, in order:
// "new id xdg_surface@27, wl_surface@23" gives xdg_surface@27, wl_surface@23.
std::vector<std::string> ObjectsIn(std::string_view arguments) {
    std::vector<std::string> objects;
    const auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (std::size_t at = arguments.find('@'); at != std::string_view::npos; at = arguments.find('@', at + 1)) {
        std::size_t begin = at, end = at + 1;
        while (begin > 0 && isNameChar(arguments[begin - 1])) --begin;
        while (end < arguments.size() && std::isdigit(static_cast<unsigned char>(arguments[end])) != 0) ++end;
        if (begin < at && end > at + 1) objects.emplace_back(arguments.substr(begin, end - begin));
    }
    return objects;
}

}  // namespace

bool QtWaylandAvailable() {
    const std::filesystem::path plugin =
        std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms" /
        "libqwayland-generic.so";
    return std::filesystem::exists(plugin);
}

WaylandCompositor::WaylandCompositor(XServer& server, const std::string& directory, const std::string& name)
    : server_(server),
      name_(name),
      runtimeDirectory_(directory + "/runtime"),
      socket_("wayland-" + name),
      logFile_(directory + "/" + name + ".log") {
    std::filesystem::create_directories(runtimeDirectory_);
    ::chmod(runtimeDirectory_.c_str(), 0700);  // Wayland clients insist on it
}

WaylandCompositor::~WaylandCompositor() = default;

void WaylandCompositor::start(std::vector<std::string> argv, std::vector<std::string> environment,
                              const std::function<bool()>& ready) {
    environment.push_back("XDG_RUNTIME_DIR=" + runtimeDirectory_);
    for (const std::string& variable : server_.clientEnvironment()) environment.push_back(variable);
    process_ = std::make_unique<ChildProcess>(
        Launch{.argv = std::move(argv), .environment = std::move(environment), .logFile = logFile_});
    const bool up = WaitUntil([&] { return !process_->running() || ready(); }, 30s);
    if (!process_->running()) throw std::runtime_error(name_ + " ended at its start:\n" + LogTail(logFile_));
    if (!up) throw std::runtime_error(name_ + " did not get ready:\n" + LogTail(logFile_));
    bringPointerIntoStep();
}

bool WaylandCompositor::socketExists() const { return std::filesystem::exists(runtimeDirectory_ + "/" + socket_); }

bool WaylandCompositor::outputShown(std::string_view windowTitle) const {
    XConnection& x = server_.connection();
    for (const WindowId window : x.viewableWindows(windowTitle))
        if (x.clientRect(window) == QRect(QPoint(0, 0), server_.screenSize())) return true;
    return false;
}

// A compositor on X11 may turn the X server's pointer motion into relative
// steps: its own pointer then starts wherever it likes (weston's at (0, 0)
// while the X server's is at the screen's middle), and every click lands
// shifted by the difference. Both stop at the screen's edges: moved to one
// corner and then to the opposite one, the two pointers are in step,
// whichever was ahead. The compositor reads the motion in order, before any
// later input.
void WaylandCompositor::bringPointerIntoStep() {
    const QSize screen = server_.screenSize();
    for (const QPoint corner : {QPoint(0, 0), QPoint(screen.width() - 1, screen.height() - 1)}) {
        const int status = RunCommand({"xdotool", "mousemove", std::to_string(corner.x()), std::to_string(corner.y())},
                                      server_.clientEnvironment());
        if (status != 0) throw std::runtime_error("xdotool mousemove failed with status " + std::to_string(status));
    }
}

std::vector<std::string> WaylandCompositor::clientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + runtimeDirectory_, "WAYLAND_DISPLAY=" + socket_, "QT_QPA_PLATFORM=wayland"};
}

ToplevelTrace::ToplevelTrace(std::string logFile, std::uintmax_t offset)
    : logFile_(std::move(logFile)), offset_(offset) {}

bool ToplevelTrace::exists(std::string_view title) {
    update();
    for (const auto& [surface, shownTitle] : titleOfSurface_)
        if (shownTitle == title) return true;
    return false;
}

std::string ToplevelTrace::focused() {
    update();
    const auto found = titleOfSurface_.find(focusedSurface_);
    if (found == titleOfSurface_.end() || !shownSurfaces_.contains(focusedSurface_)) return {};
    return found->second;
}

// Reads the complete lines the log has gained; a line still being written
// is read next time.
void ToplevelTrace::update() {
    std::ifstream log(logFile_, std::ios::binary);
    if (!log.seekg(static_cast<std::streamoff>(offset_))) return;
    std::string line;
    while (std::getline(log, line) && !log.eof()) {
        offset_ += line.size() + 1;
        apply(line);
    }
}

// One line of the trace: "[1178303.050]  -> xdg_surface@27.get_toplevel(new
// id xdg_toplevel@28)" for a request, the same without the arrow for an
// event. Lines of other output do not have that form.
void ToplevelTrace::apply(std::string_view line) {
    if (!line.starts_with('[')) return;
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return;
    const std::string_view head = line.substr(0, open);
    const std::string_view call = head.substr(head.rfind(' ') + 1);  // "xdg_surface@27.get_toplevel"
    const std::size_t dot = call.rfind('.');
    if (dot == std::string_view::npos || call.find('@') == std::string_view::npos) return;
    const std::string object(call.substr(0, dot));
    const std::string_view message = call.substr(dot + 1);
    const std::string_view arguments = line.substr(open + 1, close - open - 1);
    const std::vector<std::string> objects = ObjectsIn(arguments);

    if (message == "get_xdg_surface" && objects.size() == 2) {
        surfaceOfXdgSurface_[objects[0]] = objects[1];
    } else if (message == "get_toplevel" && objects.size() == 1) {
        const std::string& surface = surfaceOfXdgSurface_[object];
        surfaceOfToplevel_[objects[0]] = surface;
        titleOfSurface_[surface] = {};
        shownSurfaces_.erase(surface);
    } else if (message == "set_title" && object.starts_with("xdg_toplevel@")) {
        const std::size_t first = arguments.find('"'), last = arguments.rfind('"');
        if (first != last) titleOfSurface_[surfaceOfToplevel_[object]] = arguments.substr(first + 1, last - first - 1);
    } else if (message == "destroy" && object.starts_with("xdg_toplevel@")) {
        titleOfSurface_.erase(surfaceOfToplevel_[object]);
        shownSurfaces_.erase(surfaceOfToplevel_[object]);
        surfaceOfToplevel_.erase(object);
    } else if (message == "frame" && object.starts_with("wl_surface@") && objects.size() == 1) {
        surfaceOfFrameCallback_[objects[0]] = object;
    } else if (message == "done" && surfaceOfFrameCallback_.contains(object)) {
        shownSurfaces_.insert(surfaceOfFrameCallback_[object]);
        surfaceOfFrameCallback_.erase(object);
    } else if (message == "enter" && object.starts_with("wl_keyboard@") && !objects.empty()) {
        focusedSurface_ = objects.front();
    } else if (message == "leave" && object.starts_with("wl_keyboard@")) {
        if (!objects.empty() && objects.front() == focusedSurface_) focusedSurface_.clear();
    }
}

}  // namespace e2e
