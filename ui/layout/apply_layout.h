#pragma once
// Activation layout of the main window: every control of the layout table is
// placed and sized for the screen's height. The window's own size is its
// placement's (ui/platform/window_placement.h).

class QWidget;

namespace layout {

// Row by row in the layout table's order, sets the Height, Width, Left and
// Top that the row gives on the widget under `window` whose objectName is the
// row's control, scaled to a screen `screenHeight` pixels high; the window
// itself is left as it is. Properties a row leaves empty keep their current
// value, so running it again undoes sizes given to controls in between.
// Controls that the window does not contain are skipped: the layout works on
// any widget tree.
void ApplyLayout(QWidget& window, int screenHeight);

}  // namespace layout
