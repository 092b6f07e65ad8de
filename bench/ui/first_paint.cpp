#include "bench/ui/first_paint.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <stdexcept>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Everything the server has sent so far is read and dropped.
void Drain(Display* display) {
    XSync(display, False);
    XEvent event;
    while (XPending(display) > 0) XNextEvent(display, &event);
}

// The next event, or false when none came before `deadline`.
bool NextEvent(Display* display, XEvent& event, Clock::time_point deadline) {
    while (XPending(display) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left));
    }
    XNextEvent(display, &event);
    return true;
}

}  // namespace

FirstPaintClock::FirstPaintClock(e2e::XServer& server) : server_(server) {
    display_ = XOpenDisplay(server.display().c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot connect to " + server.display());
    int errorBase = 0;
    if (!XDamageQueryExtension(display_, &damageEventBase_, &errorBase))
        throw std::runtime_error("the X server has no DAMAGE extension");
    // Every top-level window is created as a child of the root: we hear of
    // it before it can be mapped, let alone drawn into.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
}

FirstPaintClock::~FirstPaintClock() { XCloseDisplay(display_); }

std::optional<double> FirstPaintClock::measure(const std::vector<std::string>& argv, const std::string& logFile) {
    Drain(display_);
    std::vector<std::string> environment = server_.clientEnvironment();
    environment.push_back("QT_QPA_PLATFORM=xcb");

    const Clock::time_point start = Clock::now();
    e2e::ChildProcess child(e2e::Launch{.argv = argv, .environment = environment, .logFile = logFile});
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    std::optional<double> seconds;
    XEvent event;
    while (!seconds && NextEvent(display_, event, deadline)) {
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display_)) {
            XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
            XFlush(display_);
        } else if (event.type == damageEventBase_ + XDamageNotify) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
    }
    child.stop();
    return seconds;
}

}  // namespace bench
