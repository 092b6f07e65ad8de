/*
 * Turns a constant table of design positions and sizes into the rows for one screen height.
 * ComputeLayout walks kTable from top to bottom and passes a row's four numbers through Scaled,
 * which leaves an empty one empty and hands the others to ScaleToScreen. The columns are
 * positional and follow LayoutRow's field order, height and width before left and top, so a
 * swapped pair would still compile. The array's size is written out: an extra row fails to compile
 * until it is raised, while a removed row leaves a nameless, empty one at the end.
 */
#include "geometry/layout_table.h"

#include <array>

#include "geometry/scale.h"

namespace geometry {

namespace {

// Keeps an empty property distinct from 0, which would be scaled and returned as a real value.
constexpr std::nullopt_t kKeep = std::nullopt;

// The three panels of header, change and amend (GroupBox1, GroupBox2,
// GroupBox3) get the same Left and Top, so after activation they lie exactly
// on top of each other whatever their design position was.
// clang-format off
constexpr std::array<LayoutRow, 46> kTable{{
    // control                  Height Width  Left   Top
    {"Image1",                  28,    80,    696,   8},
    {"DriveComboBox1",          22,    145,   16,    24},
    {"Label10",                 kKeep,  kKeep,  16,    6},
    {"Label11",                 kKeep,  kKeep,  16,    48},
    {"Label12",                 kKeep,  kKeep,  218,   24},
    {"Label13",                 kKeep,  kKeep,  480,   424},
    {"DirectoryListBox1",       450,   193,   16,    68},
    {"FileListBox1",            473,   250,   218,   44},
    {"GroupBox1",               225,   305,   479,   144},
    {"Label2",                  kKeep,  kKeep,  16,    24},
    {"Edit1",                   kKeep,  kKeep,  16,    48},
    {"Label3",                  kKeep,  kKeep,  16,    78},
    {"Edit2",                   kKeep,  kKeep,  16,    96},
    {"ButtonFILEHEADER",        32,    120,   16,    128},
    {"ButtonCANCELHEADER",      32,    120,   160,   128},
    {"Label1",                  kKeep,  kKeep,  16,    168},
    {"MaskEdit1",               kKeep,  kKeep,  16,    190},
    {"ButtonSTARTRENAME",       32,    120,   160,   182},
    {"GroupBox2",               225,   305,   479,   144},
    {"Label4",                  kKeep,  kKeep,  16,    24},
    {"Edit3",                   kKeep,  kKeep,  16,    48},
    {"Label6",                  kKeep,  kKeep,  16,    80},
    {"MaskEdit2",               kKeep,  kKeep,  16,    102},
    {"ButtonCONFIRMCHANGE",     32,    120,   160,   134},
    {"ButtonCANCELCHANGE",      32,    120,   160,   176},
    {"GroupBox3",               305,   305,   479,   144},
    {"Label5",                  kKeep,  kKeep,  16,    24},
    {"Edit4",                   kKeep,  kKeep,  16,    48},
    {"Label7",                  kKeep,  kKeep,  16,    78},
    {"Edit5",                   kKeep,  kKeep,  16,    96},
    {"Label9",                  kKeep,  kKeep,  16,    136},
    {"MaskEdit3",               kKeep,  kKeep,  136,   134},
    {"Label8",                  kKeep,  kKeep,  16,    176},
    {"MaskEdit4",               kKeep,  kKeep,  136,   174},
    {"ButtonSTARTAMENDHEAD",    32,    120,   152,   214},
    {"ButtonCANCELAMENDHEAD",   32,    120,   152,   256},
    {"ButtonAMENDHEADER",       32,    120,   480,   384},
    {"StatusBar1",              kKeep,  798,   1,     533},
    {"GroupBox4",               551,   798,   1,     1},
    {"Memo1",                   281,   769,   16,    24},
    {"Image2",                  201,   545,   16,    328},
    {"Label14",                 kKeep,  kKeep,  16,    312},
    {"Label15",                 kKeep,  kKeep,  728,   48},
    {"ButtonCLOSEHELP",         32,    90,    640,   504},
    {"Image3",                  137,   137,   472,   8},
    {"ButtonEXIT",              32,    90,    665,   472},
}};
// clang-format on

std::optional<int> Scaled(std::optional<int> design, int screenHeight) {
    if (!design) return kKeep;
    // Each number is truncated on its own, so edges can drift by a pixel: at 768, left 16 and
    // width 145 become 20 and 185, ending at 205, while their sum 161 scales to 206.
    return ScaleToScreen(*design, screenHeight);
}

}  // namespace

// Widths and lefts follow the screen's height too, which keeps the proportions; a height of 0
// turns every given property into 0.
std::vector<LayoutRow> ComputeLayout(int screenHeight) {
    std::vector<LayoutRow> layout;
    layout.reserve(kTable.size());
    for (const LayoutRow& row : kTable) {
        // The name is a view of a string literal, so the returned rows stay valid however long the
        // caller keeps them.
        layout.push_back({row.control, Scaled(row.height, screenHeight), Scaled(row.width, screenHeight),
                          Scaled(row.left, screenHeight), Scaled(row.top, screenHeight)});
    }
    return layout;
}

}  // namespace geometry
