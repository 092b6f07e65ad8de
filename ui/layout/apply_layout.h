#pragma once
// Activation layout of the main window: every control of the layout table is
// placed and sized for the screen's height. The window's own size is its
// placement's (ui/platform/window_placement.h).

#include <string_view>
#include <vector>

class QWidget;

// Row by row in the layout table's order, sets the Height, Width, Left and
// Top that the row gives on the widget under `window` whose objectName is the
// row's control, scaled to a screen `screenHeight` pixels high; the window
// itself is left as it is. Properties a row leaves empty keep their current
// value, so running it again undoes sizes given to controls in between.
// Controls that the window does not contain are skipped: the layout works on
// any widget tree, and MissingLayoutControls tells a window which of its
// controls are misnamed.
void ApplyLayout(QWidget& window, int screenHeight);

// The controls of the layout table that have no widget of that name under
// `window`, in the table's order.
std::vector<std::string_view> MissingLayoutControls(const QWidget& window);
