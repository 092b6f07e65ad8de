#pragma once
// Activation layout of the main window: the window fills the screen and every
// control of the layout table is placed and sized for the screen's height.

#include <QSize>
#include <string_view>
#include <vector>

class QWidget;

// Gives `window` the screen's size as its outer size (frame included) and
// leaves its position alone; then, row by row in the layout table's order,
// sets the Height, Width, Left and Top that the row gives on the widget under
// `window` whose objectName is the row's control, scaled to the screen height.
// Properties a row leaves empty keep their current value, so running it
// again undoes sizes given to controls in between. Controls that the window
// does not contain are skipped: the layout works on any widget tree, and
// MissingLayoutControls tells a window which of its controls are misnamed.
void ApplyLayout(QWidget& window, QSize screenSize);

// The second half of ApplyLayout alone: the controls of the table placed and
// sized for a screen `screenHeight` pixels high, the window left as it is.
void ApplyControlLayout(QWidget& window, int screenHeight);

// The controls of the layout table that have no widget of that name under
// `window`, in the table's order.
std::vector<std::string_view> MissingLayoutControls(const QWidget& window);
