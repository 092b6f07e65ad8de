/*
 * Holds the window's table of controls and turns it into positions and sizes for a given scale.
 * The table is the shared data: the lookup and the layout computation read it at run time, and the
 * right edge that the operation panels need is worked out from it at compile time. Control runs in
 * two steps: LayoutScale picks a scale from the room on the screen, preferring the layout height
 * and going by width when the height would push controls out of view, and ComputeLayout applies
 * that scale to each row. Nothing here changes after compilation, so the calls keep no state
 * between them.
 */
#include "geometry/controls.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "geometry/scale.h"

namespace geometry {
namespace {

using enum ControlKind;
// Stands in the tab column for a control without a place in the tab order: labels, images,
// read-only fields and the status line. The numbers in that column count within one parent, so
// Panel1, GroupBox1 and GroupBox4 each have their own sequence and the same number may occur under
// several parents.
constexpr std::nullopt_t kNoTab = std::nullopt;
// Stands in the activation columns for a size that the layout does not set. It has the same value
// as kNoTab but its own name, so that a row shows which of the two is meant. The table uses it for
// widths and heights, never for a left or top, and the status line uses it for its height alone.
constexpr std::nullopt_t kKeep = std::nullopt;

// The three panels of header, change and amend (GroupBox1, GroupBox2,
// GroupBox3) get the same Left and Top at activation, so they then lie
// exactly on top of each other whatever their design position was.
// clang-format off
constexpr std::array<ControlRow, 46> kTable{{
    //                                                                                                            design                                                                       at activation
    // name                   kind            parent       caption                                                left  top  width  height  tab     visible  label      spoken name            left  top  width  height
    {"Image1",                Image,          "Panel1",    "",                                                   {696,  8,   80,    28},    kNoTab, true,    "",        "Ardeno Tabrin",      {696,  8,   80,    28}},
    {"Label10",               Label,          "Panel1",    "CHOOSE DRIVE",                                       {16,   6,   101,   16},    kNoTab, true,    "",        "",                   {16,   6,   kKeep, kKeep}},
    {"Label11",               Label,          "Panel1",    "CHOOSE DIRECTORY",                                   {16,   48,  139,   16},    kNoTab, true,    "",        "",                   {16,   48,  kKeep, kKeep}},
    {"Label12",               Label,          "Panel1",    "CHOOSE A FILE TO RENAME",                            {218,  24,  182,   16},    kNoTab, true,    "",        "",                   {218,  24,  kKeep, kKeep}},
    {"Label13",               Label,          "Panel1",    "FOR CHANGING PART OF HEADER OF FILES",               {480,  424, 283,   16},    kNoTab, true,    "",        "",                   {480,  424, kKeep, kKeep}},
    {"Label15",               ClickableLabel, "Panel1",    "NOTE",                                               {728,  48,  38,    16},    kNoTab, true,    "",        "",                   {728,  48,  kKeep, kKeep}},
    {"Image3",                Image,          "Panel1",    "",                                                   {472,  8,   137,   137},   kNoTab, false,   "",        "Preview",            {472,  8,   137,   137}},
    {"DirectoryListBox1",     DirectoryList,  "Panel1",    "",                                                   {16,   68,  193,   450},   0,      true,    "Label11", "",                   {16,   68,  193,   450}},
    {"DriveComboBox1",        DriveChooser,   "Panel1",    "",                                                   {16,   24,  145,   22},    1,      true,    "Label10", "",                   {16,   24,  145,   22}},
    {"FileListBox1",          FileList,       "Panel1",    "",                                                   {218,  44,  250,   473},   2,      true,    "Label12", "",                   {218,  44,  250,   473}},
    {"ButtonEXIT",            Button,         "Panel1",    "END",                                                {664,  472, 90,    32},    3,      true,    "",        "",                   {665,  472, 90,    32}},
    {"GroupBox1",             Panel,          "Panel1",    "Add file header to all files in the directory",      {480,  144, 305,   225},   4,      true,    "",        "",                   {479,  144, 305,   225}},
    {"Label2",                Label,          "GroupBox1", "Directory",                                          {16,   24,  54,    16},    kNoTab, true,    "",        "",                   {16,   24,  kKeep, kKeep}},
    {"Label3",                Label,          "GroupBox1", "File count",                                         {16,   78,  57,    16},    kNoTab, true,    "",        "",                   {16,   78,  kKeep, kKeep}},
    {"Label1",                Label,          "GroupBox1", "File Name Header",                                   {16,   168, 111,   16},    kNoTab, true,    "",        "",                   {16,   168, kKeep, kKeep}},
    {"Edit1",                 ReadOnlyField,  "GroupBox1", "",                                                   {16,   48,  273,   24},    kNoTab, true,    "Label2",  "",                   {16,   48,  kKeep, kKeep}},
    {"Edit2",                 ReadOnlyField,  "GroupBox1", "",                                                   {16,   96,  57,    24},    kNoTab, true,    "Label3",  "",                   {16,   96,  kKeep, kKeep}},
    {"ButtonFILEHEADER",      Button,         "GroupBox1", "FILE HEADER",                                        {16,   128, 120,   32},    2,      true,    "",        "",                   {16,   128, 120,   32}},
    {"MaskEdit1",             EntryField,     "GroupBox1", "",                                                   {16,   190, 121,   24},    3,      false,   "Label1",  "",                   {16,   190, kKeep, kKeep}},
    {"ButtonSTARTRENAME",     Button,         "GroupBox1", "START RENAME",                                       {160,  182, 120,   32},    4,      false,   "",        "",                   {160,  182, 120,   32}},
    {"ButtonCANCELHEADER",    Button,         "GroupBox1", "CANCEL",                                             {160,  128, 120,   32},    5,      false,   "",        "",                   {160,  128, 120,   32}},
    {"GroupBox2",             Panel,          "Panel1",    "Change filename",                                    {480,  144, 305,   225},   5,      false,   "",        "",                   {479,  144, 305,   225}},
    {"Label4",                Label,          "GroupBox2", "Original Filename with Drive and Directory",         {16,   24,  248,   16},    kNoTab, true,    "",        "",                   {16,   24,  kKeep, kKeep}},
    {"Label6",                Label,          "GroupBox2", "New File Name (Drive, Directory not needed)",        {16,   80,  266,   16},    kNoTab, true,    "",        "",                   {16,   80,  kKeep, kKeep}},
    {"Edit3",                 ReadOnlyField,  "GroupBox2", "",                                                   {16,   48,  273,   24},    kNoTab, true,    "Label4",  "",                   {16,   48,  kKeep, kKeep}},
    {"MaskEdit2",             EntryField,     "GroupBox2", "",                                                   {16,   102, 265,   24},    1,      true,    "Label6",  "",                   {16,   102, kKeep, kKeep}},
    {"ButtonCONFIRMCHANGE",   Button,         "GroupBox2", "CONFIRM",                                            {160,  134, 120,   32},    2,      false,   "",        "",                   {160,  134, 120,   32}},
    {"ButtonCANCELCHANGE",    Button,         "GroupBox2", "CANCEL",                                             {160,  176, 120,   32},    3,      true,    "",        "",                   {160,  176, 120,   32}},
    {"ButtonAMENDHEADER",     Button,         "Panel1",    "AMEND HEADER",                                       {480,  384, 120,   32},    6,      true,    "",        "",                   {480,  384, 120,   32}},
    {"GroupBox3",             Panel,          "Panel1",    "Amend file header to all files in chosen directory", {479,  152, 305,   305},   7,      false,   "",        "",                   {479,  144, 305,   305}},
    {"Label5",                Label,          "GroupBox3", "Directory",                                          {16,   24,  54,    16},    kNoTab, true,    "",        "",                   {16,   24,  kKeep, kKeep}},
    {"Label7",                Label,          "GroupBox3", "File count",                                         {16,   78,  57,    16},    kNoTab, true,    "",        "",                   {16,   78,  kKeep, kKeep}},
    {"Label8",                Label,          "GroupBox3", "REPLACE BY ",                                        {16,   176, 86,    16},    kNoTab, true,    "",        "",                   {16,   176, kKeep, kKeep}},
    {"Label9",                Label,          "GroupBox3", "FIND WORD",                                          {16,   136, 77,    16},    kNoTab, true,    "",        "",                   {16,   136, kKeep, kKeep}},
    {"Edit4",                 ReadOnlyField,  "GroupBox3", "",                                                   {16,   48,  273,   24},    kNoTab, true,    "Label5",  "",                   {16,   48,  kKeep, kKeep}},
    {"Edit5",                 ReadOnlyField,  "GroupBox3", "",                                                   {16,   96,  57,    24},    kNoTab, true,    "Label7",  "",                   {16,   96,  kKeep, kKeep}},
    {"MaskEdit3",             EntryField,     "GroupBox3", "",                                                   {136,  134, 121,   24},    2,      true,    "Label9",  "",                   {136,  134, kKeep, kKeep}},
    {"ButtonSTARTAMENDHEAD",  Button,         "GroupBox3", "START RENAME",                                       {152,  214, 120,   32},    4,      false,   "",        "",                   {152,  214, 120,   32}},
    {"MaskEdit4",             EntryField,     "GroupBox3", "",                                                   {136,  174, 121,   24},    3,      false,   "Label8",  "",                   {136,  174, kKeep, kKeep}},
    {"ButtonCANCELAMENDHEAD", Button,         "GroupBox3", "CANCEL",                                             {152,  256, 120,   32},    5,      true,    "",        "",                   {152,  256, 120,   32}},
    {"StatusBar1",            StatusLine,     "Panel1",    "",                                                   {1,    533, 798,   19},    kNoTab, true,    "",        "Status Bar",         {1,    533, 798,   kKeep}},
    {"GroupBox4",             Panel,          "Panel1",    "Ardeno Tabrin Note",                                 {0,    0,   800,   553},   9,      false,   "",        "",                   {1,    1,   798,   551}},
    {"Image2",                Image,          "GroupBox4", "",                                                   {16,   328, 545,   201},   kNoTab, true,    "Label14", "",                   {16,   328, 545,   201}},
    {"Label14",               Label,          "GroupBox4", "EXTRACT FROM WINDOWS HELP INFO ABOUT FILENAME",      {16,   312, 367,   16},    kNoTab, true,    "",        "",                   {16,   312, kKeep, kKeep}},
    {"Memo1",                 Memo,           "GroupBox4", "",                                                   {16,   24,  769,   281},   0,      true,    "",        "Ardeno Tabrin Note", {16,   24,  769,   281}},
    {"ButtonCLOSEHELP",       Button,         "GroupBox4", "CLOSE",                                              {640,  504, 90,    32},    1,      true,    "",        "",                   {640,  504, 90,    32}},
}};
// clang-format on

// How far right the controls reach that must show whole: those of Panel1
// but the two that span the window's width (the status line, the note's
// panel), which reach its right edge and lose a pixel or two to a frame's
// border there, as designed.
constexpr int kWholeControlsRight = [] {
    // The lambda is run on the spot to initialise a constexpr value, so the whole walk over the
    // table happens at compile time and a changed row moves the edge without further work here.
    int right = 0;
    for (const ControlRow& control : kTable) {
        // These are the activation columns, not the design ones. The difference shows in the
        // result: GroupBox1 ends at 479 + 305 = 784 here, but at 480 + 305 = 785 in its design
        // columns.
        const LayoutRect& at = control.layout;
        // Children of the group boxes are placed relative to their own panel, so their numbers
        // cannot be compared with those of Panel1: Memo1 would give 16 + 769 = 785 and wrongly
        // beat the panels. Rows without a width, such as the labels, have no computable right edge
        // and are passed over too.
        if (control.parent != "Panel1" || !at.left || !at.width) continue;
        // Both ends must lie within a pixel of the window's edges. The status line and GroupBox4
        // start at 1 and end at 1 + 798 = 799, so they are left out; counted in, they would raise
        // the result to 799. A control that touches only one side still counts.
        const bool spansTheWindow = *at.left <= 1 && *at.left + *at.width >= DesignWidth - 1;
        if (!spansTheWindow) right = std::max(right, *at.left + *at.width);
    }
    return right;
}();
// The 784 comes from GroupBox1, GroupBox2 and GroupBox3, each at 479 with a width of 305. Moving
// or widening a control of Panel1 past that edge stops the build here, as a reminder that
// LayoutScale decides with this number.
static_assert(kWholeControlsRight == 784, "the operation panels' right edge");

// Scales one number of a row and passes an absent one through as absent, so that a size marked
// kKeep stays unset at every scale.
std::optional<int> Scaled(std::optional<int> design, Scale scale) {
    // Tests whether a number is there, not whether it is zero: a 0 in the table is a real position
    // and goes on to be scaled.
    if (!design) return kKeep;
    return scale(*design);
}

}  // namespace

// The span views the static table, so it stays valid for the whole run. Rows come in table order,
// in which each group box stands before its children; Panel1 is named as a parent but has no row.
// The array's size is written out by hand: a row too many fails to compile, while a size set too
// high adds blank rows at the end.
std::span<const ControlRow> Controls() { return kTable; }

// Searches the table from the top for an exact match, letter case included. The names are unique,
// so the order does not affect the answer. The pointer leads into the static table and never
// dangles, but it is null for an unknown name, "Panel1" among them.
const ControlRow* FindControl(std::string_view name) {
    for (const ControlRow& control : kTable)
        if (control.name == name) return &control;
    return nullptr;
}

// Gives one row for each control, in table order, all with the same scale. Because GroupBox1,
// GroupBox2 and GroupBox3 share left 479 and top 144, they get equal positions at any scale and
// keep covering each other.
std::vector<LayoutRow> ComputeLayout(Scale scale) {
    std::vector<LayoutRow> layout;
    layout.reserve(kTable.size());
    for (const ControlRow& control : kTable) {
        // Despite the name, this is the rectangle at activation before scaling; the design columns
        // of the table are not used here.
        const LayoutRect& design = control.layout;
        // The values go in by position, as height, width, left, top, while the table writes left,
        // top, width, height. All four have the same type, so a swapped pair would compile without
        // a word.
        layout.push_back({control.name, Scaled(design.height, scale), Scaled(design.width, scale),
                          Scaled(design.left, scale), Scaled(design.top, scale)});
    }
    return layout;
}

// Chooses the scale in which the operation panels show whole. The height decides as long as the
// screen is wide enough for its shape and the panels' right edge fits the window; otherwise the
// width decides. An unknown client width counts as the full screen width.
Scale LayoutScale(const WindowRoom& room) {
    const int height = LayoutHeight(room);
    // A window wider than the screen shows no more than the screen.
    const int width = std::min(room.clientWidth.value_or(room.screenWidth), room.screenWidth);
    // With no usable width there is nothing to fit against, so the height decides alone. Past this
    // line the width is positive, which is what ByWidth below receives.
    if (width <= 0) return Scale(height);
    // Compares width / height with the design's ratio by cross-multiplying, which avoids rounding;
    // 64 bits keep the products from overflowing. With 4:3, a width of 1920 and a height of 1080
    // give 5760 against 4320 and pass, while 1280 and 1024 give 3840 against 4096 and fail. The
    // screen's width is used here, not the window's, as the window's own width is tested
    // separately below.
    const bool atLeast4To3 = std::int64_t{room.screenWidth} * DesignHeight >= std::int64_t{height} * DesignWidth;
    // A frame as wide as a drop shadow leaves a client area narrower than
    // 4:3 on a screen that is not.
    if (atLeast4To3 && Scale(height)(kWholeControlsRight) <= width) return Scale(height);
    // Reached when the screen is too narrow for its height, or when the scaled 784 would lie
    // beyond the client area. As the test takes that edge and not the full design width, a window
    // that loses only a few pixels to its frame keeps the scale by height.
    return Scale::ByWidth(width);
}

}  // namespace geometry
