/*
 * Decides from environment variables which platforms Qt should try, and hands the answer to Qt
 * through QT_QPA_PLATFORM, which Qt reads when the application object is made.
 */
#include "ui/platform/desktop_session.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace ui {
namespace {

// A variable that is not set and one set to nothing both come back empty, so the callers need not
// tell them apart.
std::string_view Value(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

// "ubuntu:GNOME", "GNOME-Classic:GNOME", "gnome"
bool NamesGnome(std::string_view desktops) {
    std::string lower(desktops);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("gnome") != std::string::npos;
}

}  // namespace

std::string QtPlatformFor(const EnvironmentLookup& environment) {
    if (!Value(environment, "QT_QPA_PLATFORM").empty()) return {};
    if (Value(environment, "XDG_SESSION_TYPE") != "wayland" || Value(environment, "DISPLAY").empty()) return {};
    if (!NamesGnome(Value(environment, "XDG_CURRENT_DESKTOP")) &&
        !NamesGnome(Value(environment, "XDG_SESSION_DESKTOP")))
        return {};
    // Should the X server not answer, Qt goes on to the next one.
    return "xcb;wayland";
}

void ChooseQtPlatform() {
    const std::string platform = QtPlatformFor([](const char* name) { return std::getenv(name); });
    // The last argument allows overwriting: QT_QPA_PLATFORM may exist but be empty, which
    // QtPlatformFor treats as no choice.
    if (!platform.empty()) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

}  // namespace ui
