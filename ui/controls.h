#pragma once
// The controls of the main window, written once: what each one is, where it
// sits, what it says and how the keyboard reaches it. The window builds
// itself from this table; tools that drive the built program from outside
// read it to find the controls. Plain data, no toolkit.
//
// The positions that activation gives the controls are another table
// (geometry/layout_table.h): a few of its values differ from the design ones
// on purpose, so the two are kept apart.

#include <optional>
#include <span>
#include <string_view>

namespace ui {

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
// for a screen 600 pixels high. Labels size themselves to their caption; for
// them this is the size the design gave them.
struct DesignRect {
    int left;
    int top;
    int width;
    int height;

    friend bool operator==(const DesignRect&, const DesignRect&) = default;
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
};

// Every control but Panel1, which fills the window and holds them all, in
// creation order: a later control covers an earlier one where they overlap.
std::span<const ControlRow> Controls();

// The control of that name; nullptr when the window has none.
const ControlRow* FindControl(std::string_view name);

}  // namespace ui
