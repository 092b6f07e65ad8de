#pragma once
// The controls of the main window, written once: what each one is, where it
// sits as designed, what it says, how the keyboard reaches it, and where every
// activation of the window places it. The window builds itself from this
// table and lays itself out by it; tools that drive the built program from
// outside read it to find the controls. Plain data, no toolkit.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "geometry/scale.h"

namespace geometry {

enum class ControlKind {
    Image,           // a picture stretched to the control
    Label,           // a caption that sizes itself to its text
    ClickableLabel,  // a caption that can be clicked
    DriveChooser,
    DirectoryList,
    FileList,
    Button,
    Panel,          // a group box holding controls of its own
    ReadOnlyField,  // a field the program fills
    EntryField,     // a field the user types into
    Memo,           // a multi-line text field
    StatusLine,
};

// Left, Top, Width and Height in pixels relative to the parent, as designed
// for a screen DesignHeight pixels high. Labels size themselves to their
// caption; for them this is the size the design gave them.
struct DesignRect {
    int left;
    int top;
    int width;
    int height;

    friend bool operator==(const DesignRect&, const DesignRect&) = default;
};

// The Left, Top, Width and Height that every activation gives a control, as
// design values for a screen DesignHeight pixels high. An empty property is
// left as it is (labels size themselves to their caption, entry fields keep
// their height, ...). A few values differ from the design rectangle on
// purpose.
struct LayoutRect {
    std::optional<int> left;
    std::optional<int> top;
    std::optional<int> width;
    std::optional<int> height;
};

struct ControlRow {
    std::string_view name;
    ControlKind kind;
    std::string_view parent;   // "Panel1" or one of the panels
    std::string_view caption;  // of a label, button or panel; empty for the others
    DesignRect rect;
    std::optional<int> tab;  // position in the parent's tab order; none: no tab stop
    bool visible;            // at start, once its parent is shown
    // What a screen reader calls a control that shows no caption of its own:
    // the name of the label beside it (which then leads the keyboard to it),
    // or the text itself.
    std::string_view label;
    std::string_view spokenName;
    LayoutRect layout;  // at activation
};

// Every control but Panel1, which fills the window and holds them all, in
// creation order: a later control covers an earlier one where they overlap.
std::span<const ControlRow> Controls();

// The control of that name; nullptr when the window has none.
const ControlRow* FindControl(std::string_view name);

// One control and the properties activation sets on it, in the order in
// which it sets them; Left and Top are relative to the control's parent.
struct LayoutRow {
    std::string_view control;  // the control's name
    std::optional<int> height;
    std::optional<int> width;
    std::optional<int> left;
    std::optional<int> top;

    friend bool operator==(const LayoutRow&, const LayoutRow&) = default;
};

// The activation layout of every control, in the order of Controls(), with
// every given property scaled by `scale` (to a screen that many pixels high
// where it is a height; the design values themselves at DesignHeight). Each
// control is placed on its own, so the order in which the rows are applied
// does not matter.
std::vector<LayoutRow> ComputeLayout(Scale scale);

// The scale of the window's controls: by the height they are laid out by
// (LayoutHeight) where the window is 4:3 or wider, so that such a screen
// keeps the design's layout to the pixel. Where that layout would reach past
// the client area's right edge (a screen narrower than 4:3, 1280 x 1024 or
// one turned to portrait; a frame that takes much of the width, as a wide
// drop shadow does), by the width of the window's client area over
// DesignWidth, which shows every control whole.
Scale LayoutScale(const WindowRoom& room);

}  // namespace geometry
