#include "testing/e2e_support/program.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "geometry/controls.h"
#include "ui/platform/list_rows.h"

namespace e2e {
namespace {

const geometry::LayoutRow& RowOf(const std::vector<geometry::LayoutRow>& layout, std::string_view control) {
    for (const geometry::LayoutRow& row : layout)
        if (row.control == control) return row;
    throw std::invalid_argument("no control " + std::string(control) + " in the table of controls");
}

std::string Env(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

QRect ControlRect(std::string_view control, geometry::Scale scale) {
    const std::vector<geometry::LayoutRow> layout = geometry::ComputeLayout(scale);
    const geometry::LayoutRow& row = RowOf(layout, control);
    // Where activation leaves the size alone, the design's: the fields keep
    // it on every screen; labels size themselves to their caption, so theirs
    // is close, and good enough to click in the middle.
    const geometry::ControlRow& entry = *geometry::FindControl(control);
    QRect rect(row.left.value_or(0), row.top.value_or(0), row.width.value_or(entry.rect.width),
               row.height.value_or(entry.rect.height));
    // Inside a group box, relative to it.
    if (entry.parent != "Panel1") {
        const geometry::LayoutRow& group = RowOf(layout, entry.parent);
        rect.translate(group.left.value_or(0), group.top.value_or(0));
    }
    return rect;
}

void RunningProgram::launch(const std::string& program, const std::string& workingDirectory,
                            std::vector<std::string> environment) {
    process_ = std::make_unique<ChildProcess>(Launch{
        .argv = {program},
        .environment = std::move(environment),
        .workingDirectory = workingDirectory,
        .logFile = logFile_,
    });
}

RunningProgram::RunningProgram(XServer& server, const std::string& program, const std::string& workingDirectory,
                               const std::string& logFile, const std::vector<std::string>& extraEnvironment)
    : server_(server), logFile_(logFile) {
    std::vector<std::string> environment = server.clientEnvironment();
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    launch(program, workingDirectory, environment);

    XConnection& x = server.connection();
    const bool shown = WaitUntil(
        [&] {
            if (!process_->running()) return true;
            const std::vector<WindowId> windows = x.viewableWindows(kWindowTitle);
            if (!windows.empty()) window_ = windows.front();
            return !windows.empty();
        },
        30s);
    if (!process_->running()) throw std::runtime_error("the program ended at its start:\n" + LogTail(logFile));
    if (!shown) throw std::runtime_error("the program's window did not show:\n" + LogTail(logFile));
    // The window manager activates a new window; the program lays its
    // controls out on activation, so before that they are not where the
    // layout puts them.
    if (!WaitUntil([&] { return x.focusWindow() == window_; }, 10s))
        throw std::runtime_error("the program's window was not activated: the program (process " +
                                 std::to_string(process_->pid()) + ") has " + x.describe(window_) +
                                 ", the focus is on " + x.describe(x.focusWindow()) + ", the active window is " +
                                 x.describe(x.activeWindow()) + "\n" + LogTail(logFile));
    // Once framed, the window is fitted to the screen; clicks before that
    // could land where a control was a moment ago. (Whether it gets there is
    // the start test's question; here it is only waited for.)
    WaitUntil([&] { return x.frameRect(window_).size() == server.screenSize(); }, 10s);
}

RunningProgram::RunningProgram(XServer& server, WaylandCompositor& compositor, const std::string& program,
                               const std::string& workingDirectory, const std::string& logFile)
    : server_(server), logFile_(logFile) {
    std::error_code noLogYet;
    const std::uintmax_t logSize = std::filesystem::file_size(logFile, noLogYet);
    waylandWindows_ = std::make_unique<ToplevelTrace>(logFile, noLogYet ? 0 : logSize);
    std::vector<std::string> environment = compositor.clientEnvironment();
    environment.push_back("WAYLAND_DEBUG=client");
    launch(program, workingDirectory, environment);

    const QSize screen = server.screenSize();
    const bool shown = WaitUntil(
        [&] {
            return !process_->running() ||
                   (waylandWindows_->focused() == kWindowTitle &&
                    PaintedPanelRect(server.connection().grabScreen()).width() > screen.width() / 2);
        },
        30s, 100ms);
    if (!process_->running()) throw std::runtime_error("the program ended at its start:\n" + LogTail(logFile));
    if (!shown) throw std::runtime_error("the program's window did not show:\n" + LogTail(logFile));
}

QRect RunningProgram::clientRect() {
    if (waylandWindows_) return PaintedPanelRect(server_.connection().grabScreen());
    return server_.connection().clientRect(window_);
}

geometry::Scale RunningProgram::layoutScale() {
    const QRect client = clientRect();
    const int window = waylandWindows_ ? client.marginsAdded(kWaylandDecoration).height()
                                       : server_.connection().frameRect(window_).height();
    const QSize screen = server_.screenSize();
    return geometry::LayoutScale({.screen = screen.height(),
                                  .workArea = screen.height(),
                                  .window = window,
                                  .screenWidth = screen.width(),
                                  .clientWidth = client.width()});
}

QRect RunningProgram::controlRect(std::string_view control) {
    return ControlRect(control, layoutScale()).translated(clientRect().topLeft());
}

QPoint RunningProgram::controlCentre(std::string_view control) { return controlRect(control).center(); }

QPoint RunningProgram::listRow(std::string_view list, int row) {
    // The list's frame takes a couple of pixels; the middle of a row is
    // well inside it.
    const QRect rect = controlRect(list);
    return {rect.left() + 24, rect.top() + 2 + row * ui::kListRowHeight + ui::kListRowHeight / 2};
}

void RunningProgram::xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    const int status = RunCommand(arguments, server_.clientEnvironment(), 20s);
    if (status != 0)
        throw std::runtime_error("xdotool " + arguments.at(1) + " failed with status " + std::to_string(status));
}

// The X server moves its pointer as it handles the motion, before the click
// that follows it; so does a compositor on it, which reads its X input in
// order. (xdotool's --sync waits for a motion to be seen; where the pointer
// is at the point already, under weston it waits some 15 s in vain.)
void RunningProgram::click(QPoint point) {
    xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y()), "click", "1"});
}

void RunningProgram::doubleClick(QPoint point) {
    xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y()), "click", "--repeat", "2", "--delay",
             "80", "1"});
}

void RunningProgram::type(std::string_view text) { xdotool({"type", "--delay", "20", "--", std::string(text)}); }

void RunningProgram::key(std::string_view keys) { xdotool({"key", "--delay", "20", "--", std::string(keys)}); }

bool RunningProgram::dialogShown() {
    if (waylandWindows_) return waylandWindows_->exists(kDialogTitle);
    return !server_.connection().viewableWindows(kDialogTitle).empty();
}

bool RunningProgram::waitForDialog(std::chrono::milliseconds timeout) {
    if (waylandWindows_) return WaitUntil([&] { return waylandWindows_->focused() == kDialogTitle; }, timeout);
    return WaitUntil([&] { return dialogShown(); }, timeout);
}

bool RunningProgram::closeDialog() {
    if (waylandWindows_) {
        if (!waitForDialog(5s)) return false;
    } else {
        XConnection& x = server_.connection();
        const std::vector<WindowId> dialogs = x.viewableWindows(kDialogTitle);
        if (dialogs.empty()) return false;
        const WindowId dialog = dialogs.front();
        // The window manager gives a new modal dialog the focus; the key must
        // not go to the main window instead.
        if (!WaitUntil([&] { return x.focusWindow() == dialog; }, 5s))
            xdotool({"windowfocus", "--sync", std::to_string(dialog)});
    }
    key("Return");
    return WaitUntil([&] { return !dialogShown(); }, 10s);
}

bool RunningProgram::waitForStillScreen(std::chrono::milliseconds timeout) {
    XConnection& x = server_.connection();
    QImage last = x.grabScreen();
    return WaitUntil(
        [&] {
            QImage now = x.grabScreen();
            const bool still = now == last;
            last = std::move(now);
            return still;
        },
        timeout, 50ms);
}

std::string RunningProgram::screenshot(const std::string& name) {
    waitForStillScreen();
    const std::string path = TestOutputDirectory() + "/" + name + ".png";
    server_.connection().grabScreen().save(QString::fromStdString(path));
    return path;
}

QRect PaintedPanelRect(const QImage& screen) {
    // Rows and columns that cross the panel hold many pixels of its colour;
    // a few elsewhere (the window's icon has some) do not count.
    constexpr int kMany = 64;
    std::vector<int> inRow(screen.height()), inColumn(screen.width());
    for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            if (line[x] == kPanelColour) ++inRow[y], ++inColumn[x];
    }
    const auto many = [](int count) { return count >= kMany; };
    const auto top = std::find_if(inRow.begin(), inRow.end(), many);
    const auto left = std::find_if(inColumn.begin(), inColumn.end(), many);
    if (top == inRow.end() || left == inColumn.end()) return {};
    const auto bottom = std::find_if(inRow.rbegin(), inRow.rend(), many);
    const auto right = std::find_if(inColumn.rbegin(), inColumn.rend(), many);
    const QRect painted(QPoint(int(left - inColumn.begin()), int(top - inRow.begin())),
                        QPoint(int(inColumn.rend() - right) - 1, int(inRow.rend() - bottom) - 1));
    return painted.adjusted(-1, -1, 1, 1).intersected(screen.rect());
}

std::string TestOutputDirectory() {
    const std::string directory = Env("TEST_OUTPUT_DIR", std::filesystem::current_path().string());
    std::filesystem::create_directories(directory);
    return directory;
}

}  // namespace e2e
