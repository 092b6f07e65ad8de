// Which Qt platform the program asks for, by the desktop session it was
// started in.

#include "ui/platform/desktop_session.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ui {
namespace {

// One case of the table: the variables the session sets, and the value QtPlatformFor must give for
// them. An empty platform stands for no choice of the program's own.
struct Session {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string platform;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is printed by its name
// rather than as raw bytes.
void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

class DesktopSession : public testing::TestWithParam<Session> {};

TEST_P(DesktopSession, ChoosesThePlatform) {
    const std::map<std::string, std::string>& environment = GetParam().environment;
    // Answers as getenv does: null for a variable that is not set, an empty string for one set to
    // nothing. The table has cases for both, so the two must stay apart. The pointers lead into
    // the parameter's own map, which outlives the call.
    const auto lookup = [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(QtPlatformFor(lookup), GetParam().platform);
}

// The starting point of the GNOME cases, which differ from it in one or two variables.
const std::map<std::string, std::string> kGnomeOnWayland{
    {"XDG_SESSION_TYPE", "wayland"},
    {"XDG_CURRENT_DESKTOP", "GNOME"},
    {"WAYLAND_DISPLAY", "wayland-0"},
    {"DISPLAY", ":0"},
};

// Works on a copy of the base session: null takes the variable out, while any other value, ""
// included, sets it. So DISPLAY can be tried both missing and empty.
std::map<std::string, std::string> GnomeWith(const std::string& name, const char* value) {
    std::map<std::string, std::string> environment = kGnomeOnWayland;
    if (value == nullptr) {
        environment.erase(name);
    } else {
        environment[name] = value;
    }
    return environment;
}

INSTANTIATE_TEST_SUITE_P(Sessions, DesktopSession,
                         testing::Values(
                             // GNOME on Wayland, with its Xwayland: the X server first, Wayland
                             // should it not answer.
                             Session{"Gnome", kGnomeOnWayland, "xcb;wayland"},
                             Session{"UbuntuGnome", GnomeWith("XDG_CURRENT_DESKTOP", "ubuntu:GNOME"), "xcb;wayland"},
                             Session{"GnomeBySessionDesktop",
                                     [] {
                                         // With XDG_CURRENT_DESKTOP gone, the lower-case "gnome"
                                         // in XDG_SESSION_DESKTOP is all that still names the
                                         // desktop.
                                         std::map<std::string, std::string> environment =
                                             GnomeWith("XDG_CURRENT_DESKTOP", nullptr);
                                         environment["XDG_SESSION_DESKTOP"] = "gnome";
                                         return environment;
                                     }(),
                                     "xcb;wayland"},
                             Session{"EmptyPlatformIsNoChoice", GnomeWith("QT_QPA_PLATFORM", ""), "xcb;wayland"},
                             // Qt's own choice stands: the user's, a GNOME without X server, other
                             // desktops, X11 sessions, and no session at all.
                             Session{"UsersChoice", GnomeWith("QT_QPA_PLATFORM", "wayland"), ""},
                             Session{"GnomeWithoutXwayland", GnomeWith("DISPLAY", nullptr), ""},
                             Session{"GnomeWithEmptyDisplay", GnomeWith("DISPLAY", ""), ""},
                             Session{"Plasma", GnomeWith("XDG_CURRENT_DESKTOP", "KDE"), ""},
                             Session{"GnomeOnX11", GnomeWith("XDG_SESSION_TYPE", "x11"), ""},
                             Session{"NoSession", {}, ""}),
                         [](const testing::TestParamInfo<Session>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ui
