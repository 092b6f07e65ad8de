/*
 * Draws a captioned panel in two passes: first the etched frame, then the caption on a patch of
 * background that interrupts the frame's top edge.
 */
#include "ui/platform/group_box.h"

#include <QPainter>

namespace ui {

namespace {
constexpr int kTitleLeft = 8;
constexpr int kTitlePadding = 2;
}  // namespace

GroupBox::GroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect GroupBox::captionRect() const {
    const QFontMetrics metrics = fontMetrics();
    // The padding counts on both sides: a title 40 pixels wide gets a rectangle 44 wide, starting
    // at x = 8.
    return {kTitleLeft, 0, metrics.horizontalAdvance(title()) + 2 * kTitlePadding, metrics.height()};
}

void GroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();

    // The frame runs through the middle of the caption's line.
    const int frameTop = metrics.height() / 2;
    // drawRect reaches one pixel past the rectangle's width, so on a panel 100 wide the dark
    // outline spans columns 0 to 98 and the light one 1 to 99.
    const QRect frame = rect().adjusted(0, frameTop, -1, -1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));

    if (title().isEmpty()) return;
    const QRect caption = captionRect();
    painter.fillRect(caption, palette().color(backgroundRole()));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

}  // namespace ui
