#include "ui/platform/status_line.h"

#include <string>

namespace ui {
namespace {

QString Grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return QString::fromStdString(digits);
}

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
    repaint();
}

QString ProgressText(std::size_t done, std::size_t total) {
    return QStringLiteral("Renaming %1 of %2 ...").arg(Grouped(done), Grouped(total));
}

StatusProgress::StatusProgress(StatusLine& line, Clock clock)
    : line_(line), clock_(clock ? std::move(clock) : Clock(SteadyNow)) {}

void StatusProgress::advanced(std::size_t done, std::size_t total) {
    const std::chrono::milliseconds now = clock_();
    if (!start_) start_ = now;
    if (now - *start_ < kQuietStart) return;
    if (lastShown_ && now - *lastShown_ < kInterval) return;
    lastShown_ = now;
    // Called on the batch's thread, the line is set on its own.
    QMetaObject::invokeMethod(&line_, [&line = line_, text = ProgressText(done, total)] { line.setStatus(text); });
}

}  // namespace ui
