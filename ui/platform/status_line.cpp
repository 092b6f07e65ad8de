/*
 * Shows status text, and thins out progress reports so that a long run does not repaint for each
 * step.
 */
#include "ui/platform/status_line.h"

namespace ui {
namespace {

std::chrono::milliseconds SteadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(4);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void StatusLine::setStatus(const QString& text) {
    setText(text);
    // Paints at once, without waiting for the event loop.
    repaint();
}

StatusProgress::StatusProgress(Show show, Clock clock)
    : show_(std::move(show)), clock_(clock ? std::move(clock) : Clock(SteadyNow)) {}

void StatusProgress::advanced(std::size_t done, std::size_t total) {
    const std::chrono::milliseconds now = clock_();
    // Time counts from the first report, not from construction.
    if (!start_) start_ = now;
    if (now - *start_ < kQuietStart) return;
    // A report dropped here is not made up later, so the final count may go unshown.
    if (lastShown_ && now - *lastShown_ < kInterval) return;
    lastShown_ = now;
    show_(done, total);
}

}  // namespace ui
