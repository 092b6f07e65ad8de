#include "testing/e2e_support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace e2e {
namespace {

// Windows come and go while the tests look at them; a request about one
// that has just gone is no error for the harness.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Width, height and colour depth as Xvfb's -screen takes them: 1280 by 800 gives "1280x800x24".
std::string ScreenArgument(QSize screen) {
    return std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
}

// The property of a window as a list of 32-bit values (Xlib hands them
// over as longs), or empty.
std::vector<long> CardinalProperty(Display* display, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // Reads at most 64 values; a longer list comes back cut. A missing property is still Success,
    // but with format 0, so the result stays empty.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

}  // namespace

bool XvfbAvailable() { return !FindProgram("Xvfb").empty(); }

bool Xfwm4Available() { return !FindProgram("xfwm4").empty() && !FindProgram("dbus-run-session").empty(); }

XServer::XServer(QSize screen, WindowManager windowManager, const std::string& logDirectory) : screen_(screen) {
    // Xvfb picks a free display itself and writes its number on this pipe
    // once it accepts clients.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    xvfb_ = std::make_unique<ChildProcess>(Launch{
        .argv = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", ScreenArgument(screen), "-nolisten",
                 "tcp", "-noreset"},
        .logFile = logDirectory + "/xvfb.log",
        .inheritedFd = ready[1],
    });
    ::close(ready[1]);
    const std::optional<std::string> number = ReadLine(ready[0], 20s);
    ::close(ready[0]);
    if (!number || number->empty())
        throw std::runtime_error("Xvfb did not start:\n" + LogTail(logDirectory + "/xvfb.log"));
    display_ = ":" + *number;
    connection_ = std::make_unique<XConnection>(display_);

    if (windowManager == WindowManager::Bare) return;
    const bool openbox = windowManager == WindowManager::Openbox;
    const std::string name = openbox ? "openbox" : "xfwm4";
    std::vector<std::string> environment = clientEnvironment();
    if (!openbox) {
        // Its settings daemon writes below XDG_CONFIG_HOME; no accessibility
        // bus is started for it.
        environment.push_back("XDG_CONFIG_HOME=" + logDirectory + "/xfwm4-config");
        environment.push_back("NO_AT_BRIDGE=1");
    }
    windowManager_ = std::make_unique<ChildProcess>(Launch{
        .argv = openbox ? std::vector<std::string>{"openbox", "--sm-disable"}
                        : std::vector<std::string>{"dbus-run-session", "--", "xfwm4", "--compositor=off",
                                                   "--sm-client-disable"},
        .environment = environment,
        .logFile = logDirectory + "/" + name + ".log",
    });
    // A window manager states that it runs before it has taken over the
    // windows already on the screen: xfwm4 then takes a window that maps in
    // between as one of those, never gives it the focus, and puts the focus
    // on a window of its own. A program started that early would not be
    // activated, as it is in a session the user works in.
    if (!WaitUntil([&] { return connection_->windowManagerRunning(); }, 30s) || !connection_->windowManagerAnswers(30s))
        throw std::runtime_error(name + " did not start:\n" + LogTail(logDirectory + "/" + name + ".log"));
}

XServer::~XServer() {
    // Clients first, the server last.
    windowManager_.reset();
    // Closed while Xvfb still runs, because Xlib ends the whole process when it finds its server
    // gone.
    connection_.reset();
    xvfb_.reset();
}

XConnection::XConnection(const std::string& display) {
    // The handler holds for the whole process, so it covers other Xlib connections too. Xlib's
    // default one would exit on the first BadWindow.
    XSetErrorHandler(IgnoreXErrors);
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot connect to X display " + display);
}

XConnection::~XConnection() { XCloseDisplay(display_); }

WindowId XConnection::root() const { return DefaultRootWindow(display_); }

std::string XConnection::title(WindowId window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length counts 32-bit units, so up to 4096 bytes of UTF-8 are read. Without such a title
    // the older WM_NAME is tried below.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr) XFree(data);
    if (text.empty()) {
        char* name = nullptr;
        if (XFetchName(display_, window, &name) && name != nullptr) {
            text = name;
            XFree(name);
        }
    }
    return text;
}

// Walks the tree depth first, since a window manager's frame puts the client window below the
// root's direct children. A parent that has gone adds nothing.
void XConnection::collectViewable(WindowId parent, std::string_view wanted, std::vector<WindowId>& found) {
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, parent, &rootReturn, &parentReturn, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // Skipping the whole subtree loses nothing: a window is viewable only if all its ancestors
        // are mapped.
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        if (title(children[i]) == wanted) found.push_back(children[i]);
        collectViewable(children[i], wanted, found);
    }
    if (children != nullptr) XFree(children);
}

// A parent comes before its children, and siblings come in stacking order, lowest first, as
// XQueryTree lists them.
std::vector<WindowId> XConnection::viewableWindows(std::string_view wanted) {
    std::vector<WindowId> found;
    collectViewable(root(), wanted, found);
    return found;
}

QRect XConnection::clientRect(WindowId window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, often the frame: a client at (5, 24)
    // in a borderless frame at (100, 100) is at (105, 124) on the screen.
    XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

FrameExtents XConnection::frameExtents(WindowId window) {
    const std::vector<long> values = CardinalProperty(display_, window, "_NET_FRAME_EXTENTS");
    // The property holds left, right, top, bottom, the order of FrameExtents. Without it all four
    // are zero, and frameRect equals clientRect.
    if (values.size() != 4) return {};
    return {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
            static_cast<int>(values[3])};
}

QRect XConnection::frameRect(WindowId window) {
    const FrameExtents frame = frameExtents(window);
    // With extents 5, 5, 24, 5, a client of 800x600 at (105, 124) gives a frame of 810x629 at
    // (100, 100).
    return clientRect(window).adjusted(-frame.left, -frame.top, frame.right, frame.bottom);
}

WindowId XConnection::focusWindow() {
    Window focus = 0;
    int revert = 0;
    // The result need not be a window: X reports 0 for no focus and 1 when the focus follows the
    // pointer.
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

bool XConnection::windowManagerAnswers(std::chrono::milliseconds timeout) {
    const Window probe = XCreateSimpleWindow(display_, root(), 0, 0, 1, 1, 0, 0, 0);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // Asked again until answered: a request sent before the window manager
    // listens on the root window goes to no one (openbox states that it runs
    // before it listens).
    const bool answered = WaitUntil(
        [&] {
            if (CardinalProperty(display_, probe, "_NET_FRAME_EXTENTS").size() == 4) return true;
            XSendEvent(display_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
            XFlush(display_);
            return false;
        },
        timeout);
    XDestroyWindow(display_, probe);
    XFlush(display_);
    return answered;
}

WindowId XConnection::activeWindow() {
    const std::vector<long> values = CardinalProperty(display_, root(), "_NET_ACTIVE_WINDOW");
    return values.empty() ? 0 : static_cast<WindowId>(values.front());
}

long XConnection::windowPid(WindowId window) {
    const std::vector<long> values = CardinalProperty(display_, window, "_NET_WM_PID");
    return values.size() == 1 ? values.front() : 0;
}

std::string XConnection::describe(WindowId window) {
    XWindowAttributes attributes{};
    const bool exists = XGetWindowAttributes(display_, window, &attributes) != 0;
    return "window " + std::to_string(window) + " \"" + title(window) + "\" of process " +
           std::to_string(windowPid(window)) +
           (!exists                              ? ", gone"
            : attributes.map_state == IsViewable ? ", viewable"
                                                 : ", not viewable");
}

bool XConnection::windowManagerRunning() {
    return !CardinalProperty(display_, root(), "_NET_SUPPORTING_WM_CHECK").empty();
}

QImage XConnection::grab(const QRect& wanted) {
    // X refuses to read outside the screen; the window may stick out of it.
    const Screen* screen = DefaultScreenOfDisplay(display_);
    // The image has the clipped size: for an area starting at x = -20, its column 0 is screen
    // column 0, not the area's left edge.
    const QRect area = wanted.intersected({0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
    if (area.isEmpty()) return {};
    XImage* shot = XGetImage(display_, root(), area.x(), area.y(), static_cast<unsigned>(area.width()),
                             static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (shot == nullptr) return {};
    // X pixels of this depth carry no alpha, so the loop sets the top byte to 0xFF, as
    // Format_RGB32 expects.
    QImage image(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            image.setPixel(x, y, static_cast<QRgb>(XGetPixel(shot, x, y)) | 0xFF000000u);
    XDestroyImage(shot);
    return image;
}

QImage XConnection::grabScreen() {
    const Screen* screen = DefaultScreenOfDisplay(display_);
    return grab({0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
}

}  // namespace e2e
