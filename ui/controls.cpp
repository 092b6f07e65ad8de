/*
 * Holds the window's design as one constant table and hands it out whole, through Controls, or one
 * row at a time, through FindControl. Rows refer to each other by name: the parent column places a
 * control inside a panel, and the label column ties a control to the caption beside it. A panel's
 * row stands before the rows of its children, so one pass can create parents first. Labels give no
 * such promise: Image2 names Label14, which comes one row later, so label names can be resolved
 * only once all rows are built. Nothing here changes at run time.
 */
#include "ui/controls.h"

#include <array>

namespace ui {
namespace {

using enum ControlKind;
// Stands in the tab column for an empty optional, because 0 is a real position: DirectoryListBox1
// and Memo1 both have it, each first within its own parent. Tab numbers count per parent and must
// differ there, but they may leave gaps (Panel1 goes from 7 to 9) and need not follow row order.
// In GroupBox3, ButtonSTARTAMENDHEAD has 4 and stands before MaskEdit4, which has 3, so code that
// sets the tab order has to sort by this number.
constexpr std::nullopt_t kNoTab = std::nullopt;

// clang-format off
constexpr std::array<ControlRow, 46> kTable{{
    // name                    kind            parent       caption                                          left top  width height  tab    visible label      spoken name
    {"Image1",                 Image,          "Panel1",    "",                                              {696, 8,   80,  28},  kNoTab, true,  "",        "Ardeno Tabrin"},
    {"Label10",                Label,          "Panel1",    "CHOOSE DRIVE",                                  {16,  6,   101, 16},  kNoTab, true,  "",        ""},
    {"Label11",                Label,          "Panel1",    "CHOOSE DIRECTORY",                              {16,  48,  139, 16},  kNoTab, true,  "",        ""},
    {"Label12",                Label,          "Panel1",    "CHOOSE A FILE TO RENAME",                       {218, 24,  182, 16},  kNoTab, true,  "",        ""},
    {"Label13",                Label,          "Panel1",    "FOR CHANGING PART OF HEADER OF FILES",          {480, 424, 283, 16},  kNoTab, true,  "",        ""},
    {"Label15",                ClickableLabel, "Panel1",    "NOTE",                                          {728, 48,  38,  16},  kNoTab, true,  "",        ""},
    {"Image3",                 Image,          "Panel1",    "",                                              {472, 8,   137, 137}, kNoTab, false, "",        "Preview"},
    {"DirectoryListBox1",      DirectoryList,  "Panel1",    "",                                              {16,  68,  193, 450}, 0,     true,  "Label11", ""},
    {"DriveComboBox1",         DriveChooser,   "Panel1",    "",                                              {16,  24,  145, 22},  1,     true,  "Label10", ""},
    {"FileListBox1",           FileList,       "Panel1",    "",                                              {218, 44,  250, 473}, 2,     true,  "Label12", ""},
    {"ButtonEXIT",             Button,         "Panel1",    "END",                                           {664, 472, 90,  32},  3,     true,  "",        ""},
    {"GroupBox1",              Panel,          "Panel1",    "Add file header to all files in the directory", {480, 144, 305, 225}, 4,     true,  "",        ""},
    {"Label2",                 Label,          "GroupBox1", "Directory",                                     {16,  24,  54,  16},  kNoTab, true,  "",        ""},
    {"Label3",                 Label,          "GroupBox1", "File count",                                    {16,  78,  57,  16},  kNoTab, true,  "",        ""},
    {"Label1",                 Label,          "GroupBox1", "File Name Header",                              {16,  168, 111, 16},  kNoTab, true,  "",        ""},
    {"Edit1",                  ReadOnlyField,  "GroupBox1", "",                                              {16,  48,  273, 24},  kNoTab, true,  "Label2",  ""},
    {"Edit2",                  ReadOnlyField,  "GroupBox1", "",                                              {16,  96,  57,  24},  kNoTab, true,  "Label3",  ""},
    {"ButtonFILEHEADER",       Button,         "GroupBox1", "FILE HEADER",                                   {16,  128, 120, 32},  2,     true,  "",        ""},
    {"MaskEdit1",              EntryField,     "GroupBox1", "",                                              {16,  190, 121, 24},  3,     false, "Label1",  ""},
    {"ButtonSTARTRENAME",      Button,         "GroupBox1", "START RENAME",                                  {160, 182, 120, 32},  4,     false, "",        ""},
    {"ButtonCANCELHEADER",     Button,         "GroupBox1", "CANCEL",                                        {160, 128, 120, 32},  5,     false, "",        ""},
    {"GroupBox2",              Panel,          "Panel1",    "Change filename",                               {480, 144, 305, 225}, 5,     false, "",        ""},
    {"Label4",                 Label,          "GroupBox2", "Original Filename with Drive and Directory",    {16,  24,  248, 16},  kNoTab, true,  "",        ""},
    {"Label6",                 Label,          "GroupBox2", "New File Name (Drive, Directory not needed)",   {16,  80,  266, 16},  kNoTab, true,  "",        ""},
    {"Edit3",                  ReadOnlyField,  "GroupBox2", "",                                              {16,  48,  273, 24},  kNoTab, true,  "Label4",  ""},
    {"MaskEdit2",              EntryField,     "GroupBox2", "",                                              {16,  102, 265, 24},  1,     true,  "Label6",  ""},
    {"ButtonCONFIRMCHANGE",    Button,         "GroupBox2", "CONFIRM",                                       {160, 134, 120, 32},  2,     false, "",        ""},
    {"ButtonCANCELCHANGE",     Button,         "GroupBox2", "CANCEL",                                        {160, 176, 120, 32},  3,     true,  "",        ""},
    {"ButtonAMENDHEADER",      Button,         "Panel1",    "AMEND HEADER",                                  {480, 384, 120, 32},  6,     true,  "",        ""},
    {"GroupBox3",              Panel,          "Panel1",    "Amend file header to all files in chosen directory", {479, 152, 305, 305}, 7, false, "",       ""},
    {"Label5",                 Label,          "GroupBox3", "Directory",                                     {16,  24,  54,  16},  kNoTab, true,  "",        ""},
    {"Label7",                 Label,          "GroupBox3", "File count",                                    {16,  78,  57,  16},  kNoTab, true,  "",        ""},
    {"Label8",                 Label,          "GroupBox3", "REPLACE BY ",                                   {16,  176, 86,  16},  kNoTab, true,  "",        ""},
    {"Label9",                 Label,          "GroupBox3", "FIND WORD",                                     {16,  136, 77,  16},  kNoTab, true,  "",        ""},
    {"Edit4",                  ReadOnlyField,  "GroupBox3", "",                                              {16,  48,  273, 24},  kNoTab, true,  "Label5",  ""},
    {"Edit5",                  ReadOnlyField,  "GroupBox3", "",                                              {16,  96,  57,  24},  kNoTab, true,  "Label7",  ""},
    {"MaskEdit3",              EntryField,     "GroupBox3", "",                                              {136, 134, 121, 24},  2,     true,  "Label9",  ""},
    {"ButtonSTARTAMENDHEAD",   Button,         "GroupBox3", "START RENAME",                                  {152, 214, 120, 32},  4,     false, "",        ""},
    {"MaskEdit4",              EntryField,     "GroupBox3", "",                                              {136, 174, 121, 24},  3,     false, "Label8",  ""},
    {"ButtonCANCELAMENDHEAD",  Button,         "GroupBox3", "CANCEL",                                        {152, 256, 120, 32},  5,     true,  "",        ""},
    {"StatusBar1",             StatusLine,     "Panel1",    "",                                              {1,   533, 798, 19},  kNoTab, true,  "",        "Status Bar"},
    {"GroupBox4",              Panel,          "Panel1",    "Ardeno Tabrin Note",                            {0,   0,   800, 553}, 9,     false, "",        ""},
    {"Image2",                 Image,          "GroupBox4", "",                                              {16,  328, 545, 201}, kNoTab, true,  "Label14", ""},
    {"Label14",                Label,          "GroupBox4", "EXTRACT FROM WINDOWS HELP INFO ABOUT FILENAME", {16,  312, 367, 16},  kNoTab, true,  "",        ""},
    {"Memo1",                  Memo,           "GroupBox4", "",                                              {16,  24,  769, 281}, 0,     true,  "",        "Ardeno Tabrin Note"},
    {"ButtonCLOSEHELP",        Button,         "GroupBox4", "CLOSE",                                         {640, 504, 90,  32},  1,     true,  "",        ""},
}};
// clang-format on

}  // namespace

// The span looks straight into the table and copies nothing. The table has static storage and its
// texts are string literals, so the span, its rows and their string views stay valid for the whole
// run, and a caller may keep them. The array's length is written out as 46: a row added without
// raising it does not compile, while a row removed without lowering it leaves a blank row at the
// end, with an empty name, that callers would meet here.
std::span<const ControlRow> Controls() { return kTable; }

// The pointer leads into the same table that Controls shows, so it never needs freeing and can be
// compared with the address of a row from there. Rectangles are relative to the parent, so a place
// in the window takes a walk up the parent names: MaskEdit4 at 136, 174 lies in GroupBox3 at 479,
// 152, which gives 615, 326 in Panel1. The walk ends there, since Panel1 has no row and looking it
// up gives nullptr.
const ControlRow* FindControl(std::string_view name) {
    // The loop variable must stay a reference: with a copy, the address returned would be that of
    // a local that is gone after the return. The match is exact and minds case, so Label1 does not
    // find Label10. The first match wins, so a second row with the same name could never be found.
    for (const ControlRow& control : kTable)
        if (control.name == name) return &control;
    // Reached for the empty name too, since each row has a name. A row whose label column is empty
    // can therefore be looked up without a check beforehand, as long as the caller takes nullptr
    // to mean that no label belongs to it.
    return nullptr;
}

}  // namespace ui
