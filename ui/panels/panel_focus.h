#pragma once
// Where the focus goes when a panel offers its next button.

namespace ui {

class PushButton;

// Gives `button`, just shown, the focus when the focus has stayed within
// its panel: Enter in the field before it then goes on to press it. A
// field left for another part of the window keeps the focus where it went.
// The window's own focus is asked, not the application's: while a dialog
// the field raised is up, or just after, the window is not the active one,
// and it gives the focus back to this button when it is again.
void FocusWithinPanel(PushButton& button);

}  // namespace ui
