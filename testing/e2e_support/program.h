#pragma once
// The built program, running on a private X server and driven as a user
// would drive it: synthesized mouse and keyboard input (xdotool) at the
// places on screen where the window's controls are.
//
// Where a control is follows from the window's own rules: the window fills
// the screen and every control of the table of controls sits where
// activation places it, scaled by the screen height over 600 (by the window's
// outer height where that is less, by its client width over 800 where the
// controls would not fit that), relative to its parent (a group box, or
// Panel1, which fills the window's client area).

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/scale.h"
#include "testing/e2e_support/mutter.h"
#include "testing/e2e_support/process.h"
#include "testing/e2e_support/wayland.h"
#include "testing/e2e_support/weston.h"
#include "testing/e2e_support/x_server.h"
#include "testing/scratch.h"

namespace e2e {

// The program's caption, and that of its message dialogs and error reports.
inline constexpr std::string_view kWindowTitle = "Ardeno Tabrin " PROGRAM_VERSION;
inline constexpr std::string_view kDialogTitle = "Ardeno Tabrin";

// Qt's own title bar and borders around a window on a compositor that leaves
// decorations to its clients, maximized or not.
inline constexpr QMargins kWaylandDecoration{3, 30, 3, 3};

// A control's rectangle in the window's client area, laid out by `scale` (a
// screen height, or a width). Controls whose size the layout leaves alone
// (entry fields, labels) get their design size.
QRect ControlRect(std::string_view control, geometry::Scale scale);

class RunningProgram {
public:
    // Starts `program` with `workingDirectory` as its current directory and
    // waits until its window is shown and activated. Throws when it does not
    // come up in time. `environment` adds to the program's (a desktop's
    // scale: "QT_SCALE_FACTOR=2").
    RunningProgram(XServer& server, const std::string& program, const std::string& workingDirectory,
                   const std::string& logFile, const std::vector<std::string>& environment = {});
    // The same as a native client of a Wayland compositor on `server`. Its
    // windows are no X windows: the program traces its protocol into its
    // log, which tells which of its windows are shown and which has the
    // keyboard; the main window is found on screen by the colour of the
    // panel that fills it. It is up once the compositor has given it the
    // keyboard and that panel is painted.
    RunningProgram(XServer& server, WaylandCompositor& compositor, const std::string& program,
                   const std::string& workingDirectory, const std::string& logFile);

    ChildProcess& process() { return *process_; }
    WindowId window() const { return window_; }
    const std::string& logFile() const { return logFile_; }

    // The window's client area on the screen.
    QRect clientRect();
    // The scale the window lays its controls out by: the screen's height,
    // or the window's outer height where that is less, or its client width
    // where the controls would not fit that.
    geometry::Scale layoutScale();
    // A control's rectangle and middle on the screen.
    QRect controlRect(std::string_view control);
    QPoint controlCentre(std::string_view control);
    // The middle of the row'th entry of the directory or file list.
    QPoint listRow(std::string_view list, int row);

    void click(QPoint point);
    void click(std::string_view control) { click(controlCentre(control)); }
    void doubleClick(QPoint point);
    // Types text into the focused control, as key presses.
    void type(std::string_view text);
    // One key or chord by its X name: "Return", "ctrl+a".
    void key(std::string_view keys);

    // Waits for a message dialog of the program to show and take the
    // keyboard; false when none did within `timeout`.
    bool waitForDialog(std::chrono::milliseconds timeout = 10s);
    // Presses Enter on the dialog once it has the keyboard and waits until it
    // has gone.
    bool closeDialog();
    bool dialogShown();

    // Waits until the screen has stopped changing (the program has painted
    // what it was doing); false when it still changed after `timeout`.
    bool waitForStillScreen(std::chrono::milliseconds timeout = 5s);
    // Saves the screen, once still, as <TEST_OUTPUT_DIR>/<name>.png; returns
    // the path.
    std::string screenshot(const std::string& name);
    QImage grab(const QRect& area) { return server_.connection().grab(area); }

private:
    void launch(const std::string& program, const std::string& workingDirectory, std::vector<std::string> environment);
    void xdotool(std::vector<std::string> arguments);

    XServer& server_;
    std::string logFile_;
    std::unique_ptr<ToplevelTrace> waylandWindows_;  // on Wayland only
    std::unique_ptr<ChildProcess> process_;
    WindowId window_ = 0;
};

// The colour the window's panel is filled with (the tooltip base colour).
inline constexpr QRgb kPanelColour = qRgb(255, 255, 220);
// The area of `screen` that the window's panel covers: the bounding box of
// its colour, with the panel's one-pixel border; empty when none is shown.
QRect PaintedPanelRect(const QImage& screen);

// The directory where tests leave files for review (created if missing).
std::string TestOutputDirectory();

}  // namespace e2e

// Readable values in the tests' failure messages.
#include <ostream>
inline void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << "x" << size.height(); }
inline void PrintTo(const QPoint& point, std::ostream* out) { *out << "(" << point.x() << ", " << point.y() << ")"; }
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << "x" << rect.height() << "+" << rect.x() << "+" << rect.y();
}
