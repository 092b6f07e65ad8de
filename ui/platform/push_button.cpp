#include "ui/platform/push_button.h"

namespace ui {

PushButton::PushButton(const QString& caption, Cursor cursor, QWidget* parent) : QPushButton(caption, parent) {
    // Enter presses the focused button, as Space does: after the header is
    // committed the focus waits on START RENAME for exactly that.
    setAutoDefault(true);
    if (cursor == Cursor::Hand) setCursor(Qt::PointingHandCursor);
}

}  // namespace ui
