#include "ui/platform/window_placement.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "geometry/controls.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// Where the window's frame stands on a screen with no panel at its top; the
// window is never placed elsewhere.
constexpr QPoint kDesignPosition(1, 0);
// How long the window manager gets to frame the window after it is shown
// (a loaded machine may take its time), and to give the framed window its
// place and size.
constexpr auto kFramingTime = 60s;
constexpr auto kFittingTime = 10s;
constexpr auto kRecheckInterval = 100ms;
// How long a geometry request gets for its answer before it is sent again.
constexpr auto kAnswerTime = 500ms;
// Geometry requests while fitting, at most: a window manager that will not
// give the window its place is not asked for ever.
constexpr int kMaxRequests = 10;
constexpr int kMaxPlaceRequests = 3;
// How much less than the screen the window asks for until the window manager
// has framed it: more than any frame takes. A window whose frame would reach
// the screen's width or height as it is mapped is maximized by some window
// managers (xfwm4), which then races with fitting its frame: the window
// ended maximized, or unmaximized and still as large, its frame larger than
// the screen.
constexpr QSize kUnframedAllowance(128, 128);

bool MaximizedOrFullScreen(const QWidget& window) {
    return (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}

// The frame's widths around a client area.
QMargins MarginsBetween(const QRect& client, const QRect& frame) {
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// ---- Two units ----------------------------------------------------------
// Qt lays the window out in logical pixels; the X server, the window
// manager's frame and every request to it count device pixels, `ratio` of
// them to a logical one (2 at a desktop scale of 200 %). Once the window
// manager has framed the window, its place and size are worked out in device
// pixels alone, from the server's numbers: at 200 % a frame 25 device pixels
// high is no whole number of logical ones.

int ToDevicePixels(int logical, qreal ratio) { return int(std::lround(logical * ratio)); }

// ---- The X server's view of the window ----------------------------------
// Qt keeps the geometry it last asked for, not the one the window manager
// gave; fitting decides from the server's answers.

xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> Owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

xcb_atom_t FrameExtentsAtom(xcb_connection_t* x) {
    static const xcb_atom_t atom = [x] {
        const char name[] = "_NET_FRAME_EXTENTS";
        const auto reply = Owned(xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof name - 1, name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    return atom;
}

// The frame the window manager has put around the window, once it has
// said so (_NET_FRAME_EXTENTS: left, right, top, bottom).
std::optional<QMargins> FrameExtents(xcb_connection_t* x, xcb_window_t window) {
    const xcb_atom_t atom = FrameExtentsAtom(x);
    if (atom == XCB_ATOM_NONE) return std::nullopt;
    const auto reply =
        Owned(xcb_get_property_reply(x, xcb_get_property(x, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return std::nullopt;
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
}

// Whether a window manager runs on the window's screen (it then frames the
// window after it is shown).
bool WindowManagerRunning(xcb_connection_t* x) {
    static const xcb_atom_t atom = [x] {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        const auto reply = Owned(xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof name - 1, name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    if (atom == XCB_ATOM_NONE) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const auto reply =
        Owned(xcb_get_property_reply(x, xcb_get_property(x, 0, root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return reply && xcb_get_property_value_length(reply.get()) == 4;
}

// The window's client area on the screen, as the server has it now.
std::optional<QRect> ClientArea(xcb_connection_t* x, xcb_window_t window) {
    const auto geometry = Owned(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
    if (!geometry) return std::nullopt;
    const auto onRoot =
        Owned(xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, window, geometry->root, 0, 0), nullptr));
    if (!onRoot) return std::nullopt;
    return QRect(onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height);
}

// Asks the window manager for the client area `area`, its own place and
// size: the window manager takes them as they are, whatever it would do with
// a frame position (the size hints' gravity says so: static). Qt asks only
// for whole logical pixels, and has the window manager size the window in
// steps of them (resize increments from a base size): the steps are dropped,
// so that the frame fits the screen to the device pixel.
void RequestClientArea(xcb_connection_t* x, xcb_window_t window, const QRect& area) {
    // WM_NORMAL_HINTS: flags, x, y, width, height, ..., win_gravity (ICCCM 4.1.2.3).
    constexpr uint32_t kUserPosition = 1, kUserSize = 2, kResizeIncrements = 1 << 6, kBaseSize = 1 << 8,
                       kWinGravity = 1 << 9;
    std::array<uint32_t, 18> hints{};
    const auto reply = Owned(xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, hints.size()), nullptr));
    if (reply && reply->format == 32)
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()),
                    std::min<std::size_t>(xcb_get_property_value_length(reply.get()), sizeof hints));
    hints[0] = (hints[0] & ~(kResizeIncrements | kBaseSize)) | kUserPosition | kUserSize | kWinGravity;
    hints[1] = uint32_t(area.x());
    hints[2] = uint32_t(area.y());
    hints[3] = uint32_t(area.width());
    hints[4] = uint32_t(area.height());
    hints[17] = XCB_GRAVITY_STATIC;
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        hints.size(), hints.data());
    const uint32_t values[] = {uint32_t(area.x()), uint32_t(area.y()), uint32_t(area.width()), uint32_t(area.height())};
    xcb_configure_window(x, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(x);
}

// The frame for a window manager that does not state its extents (weston's
// for X clients): the window it has put the window in, the window's
// ancestor just below the root. Nothing while the window is not framed.
// Measured inside that ancestor, so that the window manager moving it
// between two questions does not matter.
std::optional<QMargins> FrameAround(xcb_connection_t* x, xcb_window_t window) {
    xcb_window_t top = window;
    for (;;) {
        const auto tree = Owned(xcb_query_tree_reply(x, xcb_query_tree(x, top), nullptr));
        if (!tree) return std::nullopt;
        if (tree->parent == tree->root) break;
        top = tree->parent;
    }
    if (top == window) return std::nullopt;
    const auto frame = Owned(xcb_get_geometry_reply(x, xcb_get_geometry(x, top), nullptr));
    const auto client = Owned(xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr));
    const auto inFrame =
        Owned(xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, window, top, 0, 0), nullptr));
    if (!frame || !client || !inFrame) return std::nullopt;
    return MarginsBetween(QRect(inFrame->dst_x, inFrame->dst_y, client->width, client->height),
                          QRect(0, 0, frame->width, frame->height));
}

}  // namespace

QSize ClientSizeFor(QSize area, QMargins frame, int neededHeight, QPoint shift) {
    const QMargins past(0, 0, std::max(0, shift.x()), std::max(0, shift.y()));
    return area.shrunkBy(frame + past).expandedTo({0, neededHeight});
}

QSize ToDevicePixels(QSize logical, qreal ratio) {
    return {ToDevicePixels(logical.width(), ratio), ToDevicePixels(logical.height(), ratio)};
}

int WholeLogicalPixels(int device, qreal ratio) {
    // A hair's allowance, so that 990 / 1.1 counts 900 and not 899.
    return int(std::floor(device / ratio + 1e-9));
}

int DevicePixelsHolding(int logical, qreal ratio) { return int(std::ceil(logical * ratio - 1e-9)); }

bool CompositorOwnsGeometry() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

WindowPlacement::WindowPlacement(QWidget& window, LayOut layOut)
    : window_(window), layOut_(std::move(layOut)), compositorOwnsGeometry_(CompositorOwnsGeometry()) {
    window_.installEventFilter(this);
    if (compositorOwnsGeometry_) {
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
    } else {
        window_.move(place());  // the frame's place: the window manager puts the title bar there
    }
    recheck_.setInterval(kRecheckInterval);
    connect(&recheck_, &QTimer::timeout, this, [this] { checkFrame(false); });
}

WindowPlacement::~WindowPlacement() noexcept { window_.removeEventFilter(this); }

QSize WindowPlacement::screenSize() const {
    const QScreen* screen = window_.screen();
    return screen != nullptr ? screen->size() : QSize(800, 600);
}

QSize WindowPlacement::areaSize() const {
    const QScreen* screen = window_.screen();
    if (screen == nullptr) return screenSize();
    return {screen->size().width(), std::min(screen->size().height(), screen->availableGeometry().height())};
}

// Below a panel at the screen's top, not under it.
QPoint WindowPlacement::place() const {
    const QScreen* screen = window_.screen();
    if (screen == nullptr) return kDesignPosition;
    return kDesignPosition + QPoint(0, std::max(0, screen->availableGeometry().top() - screen->geometry().top()));
}

// The frame's place on the screen, as at 100 %: one device pixel from the
// left edge, below a panel.
QPoint WindowPlacement::devicePlace() const {
    const QPoint panel = place() - kDesignPosition;
    return kDesignPosition + QPoint(0, ToDevicePixels(panel.y(), devicePixelRatio()));
}

qreal WindowPlacement::devicePixelRatio() const {
    if (const QWindow* handle = window_.windowHandle()) return handle->devicePixelRatio();
    const QScreen* screen = window_.screen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

bool WindowPlacement::ownsGeometry() const { return !compositorOwnsGeometry_ && !MaximizedOrFullScreen(window_); }

// The window's X window, once it has one: nothing on another platform or
// before the window is created.
std::optional<uint32_t> WindowPlacement::xWindow() const {
    if (X11Connection() == nullptr || !window_.testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    return static_cast<xcb_window_t>(window_.winId());
}

bool WindowPlacement::framed() const { return frameKnown_ && xWindow().has_value(); }

std::optional<QMargins> WindowPlacement::deviceFrame() const {
    xcb_connection_t* x = X11Connection();
    const std::optional<uint32_t> window = xWindow();
    if (x == nullptr || !window) return std::nullopt;
    if (std::optional<QMargins> stated = FrameExtents(x, *window)) return stated;
    return drawnFrame_;
}

geometry::Scale WindowPlacement::layoutScale() const {
    const QScreen* screen = window_.screen();
    const QSize screenSize = this->screenSize();
    int windowHeight = 0;
    int clientWidth = 0;
    const std::optional<uint32_t> window = framed() ? xWindow() : std::nullopt;
    const std::optional<QRect> client = window ? ClientArea(X11Connection(), *window) : std::nullopt;
    if (client) {
        // The server's sizes, in the logical pixels they hold.
        const QMargins frame = deviceFrame().value_or(QMargins());
        const qreal ratio = devicePixelRatio();
        windowHeight = WholeLogicalPixels(client->height() + frame.top() + frame.bottom(), ratio);
        clientWidth = WholeLogicalPixels(client->width(), ratio);
    } else {
        const QMargins frame = frameMargins();
        windowHeight = window_.height() + frame.top() + frame.bottom();
        clientWidth = window_.width();
    }
    return geometry::LayoutScale({
        .screen = screenSize.height(),
        .workArea = screen != nullptr ? screen->availableGeometry().height() : screenSize.height(),
        .window = windowHeight,
        .sizedByProgram = ownsGeometry(),
        .screenWidth = screenSize.width(),
        .clientWidth = clientWidth,
    });
}

void WindowPlacement::fillScreen() {
    // The size first, with the last layout's need: the controls follow the
    // height the window then has, and the window grows where they need more.
    resizeToArea();
    layOut();
    resizeToArea();
}

void WindowPlacement::resizeToArea() {
    if (!ownsGeometry()) return;
    if (framed()) {
        // In device pixels, where the window stands.
        xcb_connection_t* x = X11Connection();
        const xcb_window_t window = *xWindow();
        const std::optional<QRect> client = ClientArea(x, window);
        if (!client) return;
        const QSize wanted = ClientSizeFor(ToDevicePixels(areaSize(), devicePixelRatio()),
                                           deviceFrame().value_or(QMargins()), deviceNeededHeight(), shift_);
        if (client->size() != wanted) RequestClientArea(x, window, QRect(client->topLeft(), wanted));
        return;
    }
    // Not framed yet (or no X server): Qt's own pixels, which agree with its
    // frame margins.
    const QSize area = fitting() && !frameKnown_ ? areaSize() - kUnframedAllowance : areaSize();
    window_.resize(ClientSizeFor(area, frameMargins(), neededHeight_));
}

int WindowPlacement::deviceNeededHeight() const { return DevicePixelsHolding(neededHeight_, devicePixelRatio()); }

QMargins WindowPlacement::frameMargins() const { return MarginsBetween(window_.geometry(), window_.frameGeometry()); }

void WindowPlacement::layOut() {
    laidOutScale_ = layoutScale();
    neededHeight_ = layOut_(*laidOutScale_);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    switch (event->type()) {
        case QEvent::Show:
            if (!shown_ && !event->spontaneous()) startFitting();
            shown_ = true;
            break;
        case QEvent::Resize:
            // After the first activation the controls follow the window's
            // height and width, whoever changed them.
            if (laidOutScale_ && layoutScale() != *laidOutScale_) layOut();
            [[fallthrough]];
        case QEvent::Move:
            // The window manager's configure events, the answers to requests.
            if (fitting() && event->spontaneous()) checkFrame(true);
            break;
        case QEvent::WindowActivate:
            if (fitting()) checkFrame(false);
            break;
        case QEvent::WindowStateChange:
            if (MaximizedOrFullScreen(window_)) stopFitting();
            break;
        default:
            break;
    }
    return false;
}

// Only on X11 with a window manager: elsewhere there is no frame to fit, or
// no place to take.
void WindowPlacement::startFitting() {
    xcb_connection_t* x = X11Connection();
    if (!ownsGeometry() || x == nullptr || !WindowManagerRunning(x)) return;
    deadline_.setRemainingTime(kFramingTime);
    requestsLeft_ = kMaxRequests;
    placeRequests_ = 0;
    recheck_.start();
}

// A window that the window manager did not frame in time gets the whole
// area.
void WindowPlacement::stopFitting() {
    recheck_.stop();
    if (frameKnown_) return;
    frameKnown_ = true;
    resizeToArea();
}

// Fits the frame to the screen once the window manager has framed the
// window: the frame at the window's place, the client area the screen less
// the frame, all in device pixels. Done when the server shows it so, or when
// the time is up. A request is sent again only once answered, or when its
// answer is late.
void WindowPlacement::checkFrame(bool answered) {
    xcb_connection_t* x = X11Connection();
    const std::optional<uint32_t> window = xWindow();
    if (x == nullptr || !window || !ownsGeometry() || deadline_.hasExpired() || requestsLeft_ <= 0)
        return stopFitting();
    const std::optional<QRect> client = ClientArea(x, *window);
    if (!client) return;
    std::optional<QMargins> frame = FrameExtents(x, *window);
    if (frame) {
        drawnFrame_.reset();  // stated after all
    } else {
        // The frame's widths as it first framed the window, before any
        // request of ours had it resize the window and the frame in turn.
        if (!drawnFrame_) drawnFrame_ = FrameAround(x, *window);
        frame = drawnFrame_;
    }
    if (!frame) return;  // not framed yet
    if (!frameKnown_) {
        frameKnown_ = true;
        deadline_.setRemainingTime(kFittingTime);
    }
    // Some window managers place their frames themselves (weston's does for
    // X clients): a place asked for a few times and not given is left. One
    // that states no frame widths either keeps its own place for good, and
    // the window then ends where it would have ended at its place; the
    // others give the place in their own time, later on a loaded machine.
    const QPoint place = devicePlace();
    const QPoint framePlace = client->topLeft() - QPoint(frame->left(), frame->top());
    const bool placed = framePlace == place || placeRequests_ >= kMaxPlaceRequests;
    if (placeRequests_ >= kMaxPlaceRequests && drawnFrame_) shift_ = framePlace - place;
    const QRect wanted(
        place + QPoint(frame->left(), frame->top()),
        ClientSizeFor(ToDevicePixels(areaSize(), devicePixelRatio()), *frame, deviceNeededHeight(), shift_));
    if (client->size() == wanted.size() && placed) return stopFitting();
    if (!answered && !answerDue_.hasExpired()) return;
    answerDue_.setRemainingTime(kAnswerTime);
    --requestsLeft_;
    if (client->topLeft() != wanted.topLeft()) ++placeRequests_;
    RequestClientArea(x, *window, wanted);
}

}  // namespace ui
