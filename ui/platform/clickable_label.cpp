/*
 * Reports a click when the left button is released inside the label, so dragging off it first
 * cancels the click, and shows its caption literally, not as markup.
 */
#include "ui/platform/clickable_label.h"

#include <QMouseEvent>

namespace ui {

ClickableLabel::ClickableLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setTextFormat(Qt::PlainText);
    adjustSize();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace ui
