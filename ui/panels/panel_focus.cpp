/*
 * Moves the focus only from a widget below the button's parent; with no focus widget, nothing
 * happens.
 */
#include "ui/panels/panel_focus.h"

#include "ui/platform/push_button.h"

namespace ui {

void FocusWithinPanel(PushButton& button) {
    const QWidget* focus = button.window()->focusWidget();
    if (focus != nullptr && button.parentWidget()->isAncestorOf(focus)) button.setFocus(Qt::OtherFocusReason);
}

}  // namespace ui
