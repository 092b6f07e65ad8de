#pragma once
// Where the main window stands, how big it is, and the height its controls
// are laid out by. The window fills the screen, and how it gets there depends
// on who owns its geometry:
//
// - Where a program places and sizes its own window (X11), every activation
//   gives the window the screen's size, frame included, from its place at
//   (1, 0), but no more height than the desktop's panels leave to windows.
//   The window manager frames the window only after it is shown: until then
//   the window asks for less than the screen (a window manager may maximize
//   a window as large as the screen as it maps it), and once the frame is
//   known the window is fitted to the screen with it. A window manager that
//   keeps a place of its own for the frame (weston's for X clients) gets a
//   window that ends where it would have ended at its place. Once framed,
//   the window's place and size are those of the X server, in its device
//   pixels, as are the frame's widths; at a desktop scale (200 %: two device
//   pixels to each of Qt's logical ones) the frame stands where it stands at
//   100 %, and the controls are laid out by the logical pixels it holds.
// - Where the compositor owns the geometry (Wayland), the window is shown
//   maximized and never asks for a size: the compositor ends a maximized
//   window that sends one of its own, and it lets no program place a window.
//
// A maximized or full-screen window is left as it is everywhere.
//
// The controls are scaled by the screen's height, or by the window's where
// the window gets less (a desktop's panel, a window manager that gives it
// less), or by the window's width where the screen is narrower than 4:3:
// they are laid out again whenever that scale changes.

#include <QDeadlineTimer>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

#include "geometry/scale.h"

class QWidget;

namespace ui {

class WindowPlacement : public QObject {
public:
    // Places and sizes the window's controls by a scale; returns the client
    // height they take, down to the status line.
    using LayOut = std::function<int(geometry::Scale scale)>;

    // Watches `window`, which outlives this object, and puts it at its
    // place, or marks it maximized where the compositor owns its geometry.
    // `layOut` places the window's controls at each activation and whenever
    // the window gets another layout scale.
    WindowPlacement(QWidget& window, LayOut layOut);
    ~WindowPlacement() noexcept override;

    // The size of the screen the window is on.
    QSize screenSize() const;
    // The scale of the controls for the window as it is now.
    geometry::Scale layoutScale() const;
    // Activation: gives the window the screen's size as its outer size where
    // the platform lets a program size its window and the window is neither
    // maximized nor full screen, then lays the controls out by the height the
    // window has, or by its width where they would not fit it. Its client
    // area never gets lower than what the layout takes down to the status
    // line.
    void fillScreen();
    // Still fitting the frame to the screen after the window was shown.
    bool fitting() const { return recheck_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startFitting();
    void checkFrame(bool answered);
    void stopFitting();
    bool ownsGeometry() const;
    qreal devicePixelRatio() const;
    std::optional<uint32_t> xWindow() const;
    // On X11, framed by the window manager (or given up waiting for it):
    // the window's size is asked for and read in device pixels.
    bool framed() const;
    // The window manager's frame in device pixels, as it states it or as it
    // was measured; none off X11.
    std::optional<QMargins> deviceFrame() const;
    int deviceNeededHeight() const;
    // The screen's size, but no higher than the desktop's panels leave to
    // windows, and where that area starts.
    QSize areaSize() const;
    QPoint place() const;
    QPoint devicePlace() const;
    void resizeToArea();
    void layOut();
    QMargins frameMargins() const;

    QWidget& window_;
    const LayOut layOut_;
    const bool compositorOwnsGeometry_;
    // The scale of the last layout; none before the first activation.
    std::optional<geometry::Scale> laidOutScale_;
    int neededHeight_ = 0;
    bool shown_ = false;
    // The window manager has framed the window: its frame is known.
    bool frameKnown_ = false;
    // The frame of a window manager that does not state its widths, as
    // measured when it framed the window (device pixels).
    std::optional<QMargins> drawnFrame_;
    // How much further right and lower than the window's place the window
    // manager has put the frame, where it would not give that place (device
    // pixels).
    QPoint shift_;
    // Fitting waits for the window manager's frame, then for the place and
    // size it asks for, each a bounded time; the timer only looks again in
    // case a configure event goes unnoticed.
    QTimer recheck_;
    QDeadlineTimer deadline_;
    QDeadlineTimer answerDue_;
    int requestsLeft_ = 0;
    int placeRequests_ = 0;
};

// The client size with which a window framed by `frame` fills `area`, but no
// lower than `neededHeight`; with its frame `shift` further right and lower
// than its place, it is that much narrower and lower, and ends where it
// would have ended.
QSize ClientSizeFor(QSize area, QMargins frame, int neededHeight, QPoint shift = {});

// Qt's logical pixels and the display's device pixels, `ratio` device pixels
// to a logical one (Qt's scale factor: 2 at a desktop scale of 200 %).
// A logical size in device pixels, to the nearest.
QSize ToDevicePixels(QSize logical, qreal ratio);
// The whole logical pixels that `device` pixels hold.
int WholeLogicalPixels(int device, qreal ratio);
// The fewest device pixels that hold `logical` ones.
int DevicePixelsHolding(int logical, qreal ratio);

// True when the compositor, not the program, sizes and places windows on the
// platform the application runs on (Wayland).
bool CompositorOwnsGeometry();

}  // namespace ui
