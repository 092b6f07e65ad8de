#pragma once
// A ring in the highlight colour around a control while it has the keyboard
// focus, for controls whose own look does not show it (a list with no entry
// to mark, the drive chooser).

class QWidget;

namespace ui {

// The ring belongs to `control` and lives as long as it does.
void ShowFocusRing(QWidget& control);

}  // namespace ui
