#pragma once
// How the program shows itself on the desktop session it was started in.
//
// In a GNOME session on Wayland the program runs as an X client of the
// session's Xwayland, where there is one: there mutter places a dialog where
// the program puts it (in the middle of the window) and frames the windows
// with its own title bars. As a Wayland client the program could place no
// dialog: mutter puts a transient window of a Wayland client it does not
// take for a dialog near the screen's top-left corner, and one it does
// (marked modal through GNOME's own protocol) a third of the way down its
// parent. Where the user chose a platform (QT_QPA_PLATFORM), or there is no
// X server, Qt's own choice stands.

#include <functional>
#include <string>

namespace ui {

// The value of an environment variable, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The Qt platforms to try, in order, for the session that `environment`
// describes ("xcb;wayland"), or empty to leave Qt's choice alone.
std::string QtPlatformFor(const EnvironmentLookup& environment);

// Sets QT_QPA_PLATFORM from this process's environment, as QtPlatformFor
// says; before the application is made.
void ChooseQtPlatform();

}  // namespace ui
