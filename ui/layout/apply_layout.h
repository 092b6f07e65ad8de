#pragma once
// Activation layout of the main window: every control of the table of
// controls (geometry/controls.h) is placed and sized for the screen's height,
// or for the window's width where the screen is narrower than 4:3. The
// window's own size is its placement's (ui/platform/window_placement.h).

#include "geometry/scale.h"

class QWidget;

namespace layout {

// Sets the Height, Width, Left and Top that its row of the table gives at
// activation on every widget under `window` whose objectName is a control's,
// scaled by `scale` (to a screen that many pixels high, where it is a
// height); the window itself is left as it is. Each control is placed on its own, so the order of the rows does not
// matter. Properties a row leaves empty keep their current value, so running
// it again undoes sizes given to controls in between. Controls that the
// window does not contain are skipped: the layout works on any widget tree.
void ApplyLayout(QWidget& window, geometry::Scale scale);

}  // namespace layout
