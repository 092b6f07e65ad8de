/*
 * Checks that ApplyLayout moves and sizes a window's named widgets as the control table prescribes
 * for a given screen height. PlainWindow builds a tree of bare widgets from geometry::Controls(),
 * each starting at kBefore, so none of the real controls are needed. ApplyLayout gets the window
 * and a height, and the tests read the geometries back through control(), against kPlaced or
 * single rectangles. No tree is shared between tests, because a run leaves its geometry behind in
 * the widgets. The program has its own main, since a QApplication must exist before the first
 * widget.
 */
#include "ui/layout/apply_layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>

#include "geometry/controls.h"
#include "geometry/scale.h"

// Readable rectangles in failure messages.
void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}

namespace {

using layout::ApplyLayout;

// A control's geometry before activation: deliberately off every value of
// the table, so an untouched property shows as itself.
const QRect kBefore(3, 5, 41, 17);

// The length is passed along because a string_view need not end in a null character.
QString Name(std::string_view name) { return QString::fromLatin1(name.data(), qsizetype(name.size())); }

// A tree of plain widgets named like the main window's controls: a window,
// the panel Panel1 in it, and every control on its parent (the panels hold
// their own controls, so Left and Top are relative to them).
class PlainWindow {
public:
    // Passing false leaves one row of the table without a widget, for the test of an incomplete
    // tree.
    explicit PlainWindow(bool withImage3 = true) {
        window.setObjectName("FormTFHRNFMENU");
        window.move(1, 0);
        auto* panel = new QWidget(&window);
        panel->setObjectName("Panel1");
        for (const geometry::ControlRow& entry : geometry::Controls()) {
            if (entry.name == "Image3" && !withImage3) continue;
            // The parent is looked up among the widgets made so far, so the table has to list a
            // parent ahead of the controls on it. A parent not found would give null, and the
            // widget would become a separate top-level one that control() can't reach.
            auto* widget = new QWidget(control(entry.parent));
            widget->setObjectName(Name(entry.name));
            widget->setGeometry(kBefore);
        }
    }
    // Searches below the window at any depth, but not the window itself. A name that isn't there
    // gives null, so dereference the result only for controls known to be in the tree.
    QWidget* control(std::string_view name) { return window.findChild<QWidget*>(Name(name)); }

    // Owns Panel1 and, through Qt's parent links, the widgets under it, which are deleted along
    // with it.
    QWidget window;
};

// Where activation leaves each control (x, y, width, height), from the
// kBefore geometry, on a screen 600 and one 768 pixels high.
struct Placed {
    // Has to be an object name from the control table, since the result of looking it up is
    // dereferenced unchecked.
    const char* control;
    // At the design height the scale is 1. A size of 41 x 17 is the one from kBefore, left alone.
    QRect at600;
    // The scale is 768 / 600 = 1.28, and fractions are dropped, not rounded: for Image1, x goes
    // from 696 to 890 (890.88) and the height from 28 to 35 (35.84).
    QRect at768;
};
// clang-format off
const Placed kPlaced[] = {
    {"Image1",                {696, 8, 80, 28},      {890, 10, 102, 35}},
    {"DriveComboBox1",        {16, 24, 145, 22},     {20, 30, 185, 28}},
    {"Label10",               {16, 6, 41, 17},       {20, 7, 41, 17}},
    {"Label11",               {16, 48, 41, 17},      {20, 61, 41, 17}},
    {"Label12",               {218, 24, 41, 17},     {279, 30, 41, 17}},
    {"Label13",               {480, 424, 41, 17},    {614, 542, 41, 17}},
    {"DirectoryListBox1",     {16, 68, 193, 450},    {20, 87, 247, 576}},
    {"FileListBox1",          {218, 44, 250, 473},   {279, 56, 320, 605}},
    {"GroupBox1",             {479, 144, 305, 225},  {613, 184, 390, 288}},
    {"Label2",                {16, 24, 41, 17},      {20, 30, 41, 17}},
    {"Edit1",                 {16, 48, 41, 17},      {20, 61, 41, 17}},
    {"Label3",                {16, 78, 41, 17},      {20, 99, 41, 17}},
    {"Edit2",                 {16, 96, 41, 17},      {20, 122, 41, 17}},
    {"ButtonFILEHEADER",      {16, 128, 120, 32},    {20, 163, 153, 40}},
    {"ButtonCANCELHEADER",    {160, 128, 120, 32},   {204, 163, 153, 40}},
    {"Label1",                {16, 168, 41, 17},     {20, 215, 41, 17}},
    {"MaskEdit1",             {16, 190, 41, 17},     {20, 243, 41, 17}},
    {"ButtonSTARTRENAME",     {160, 182, 120, 32},   {204, 232, 153, 40}},
    {"GroupBox2",             {479, 144, 305, 225},  {613, 184, 390, 288}},
    {"Label4",                {16, 24, 41, 17},      {20, 30, 41, 17}},
    {"Edit3",                 {16, 48, 41, 17},      {20, 61, 41, 17}},
    {"Label6",                {16, 80, 41, 17},      {20, 102, 41, 17}},
    {"MaskEdit2",             {16, 102, 41, 17},     {20, 130, 41, 17}},
    {"ButtonCONFIRMCHANGE",   {160, 134, 120, 32},   {204, 171, 153, 40}},
    {"ButtonCANCELCHANGE",    {160, 176, 120, 32},   {204, 225, 153, 40}},
    {"GroupBox3",             {479, 144, 305, 305},  {613, 184, 390, 390}},
    {"Label5",                {16, 24, 41, 17},      {20, 30, 41, 17}},
    {"Edit4",                 {16, 48, 41, 17},      {20, 61, 41, 17}},
    {"Label7",                {16, 78, 41, 17},      {20, 99, 41, 17}},
    {"Edit5",                 {16, 96, 41, 17},      {20, 122, 41, 17}},
    {"Label9",                {16, 136, 41, 17},     {20, 174, 41, 17}},
    {"MaskEdit3",             {136, 134, 41, 17},    {174, 171, 41, 17}},
    {"Label8",                {16, 176, 41, 17},     {20, 225, 41, 17}},
    {"MaskEdit4",             {136, 174, 41, 17},    {174, 222, 41, 17}},
    {"ButtonSTARTAMENDHEAD",  {152, 214, 120, 32},   {194, 273, 153, 40}},
    {"ButtonCANCELAMENDHEAD", {152, 256, 120, 32},   {194, 327, 153, 40}},
    {"ButtonAMENDHEADER",     {480, 384, 120, 32},   {614, 491, 153, 40}},
    {"StatusBar1",            {1, 533, 798, 17},     {1, 682, 1021, 17}},
    {"GroupBox4",             {1, 1, 798, 551},      {1, 1, 1021, 705}},
    {"Memo1",                 {16, 24, 769, 281},    {20, 30, 984, 359}},
    {"Image2",                {16, 328, 545, 201},   {20, 419, 697, 257}},
    {"Label14",               {16, 312, 41, 17},     {20, 399, 41, 17}},
    {"Label15",               {728, 48, 41, 17},     {931, 61, 41, 17}},
    {"ButtonCLOSEHELP",       {640, 504, 90, 32},    {819, 645, 115, 40}},
    {"Image3",                {472, 8, 137, 137},    {604, 10, 175, 175}},
    {"ButtonEXIT",            {665, 472, 90, 32},    {851, 604, 115, 40}},
};
// clang-format on

TEST(ApplyLayout, PlacesEveryControlOfTheTable) {
    // The trace adds the height to failure messages, which otherwise name only the control.
    for (const int height : {600, 768}) {
        SCOPED_TRACE(height);
        PlainWindow tree;
        ApplyLayout(tree.window, height);

        // Compares the counts first, so that a control added to the table without a row in kPlaced
        // fails here instead of going unchecked.
        ASSERT_EQ(std::size(kPlaced), geometry::ComputeLayout(geometry::DesignHeight).size());
        for (const Placed& placed : kPlaced)
            EXPECT_EQ(tree.control(placed.control)->geometry(), height == 600 ? placed.at600 : placed.at768)
                << placed.control;
    }
}

TEST(ApplyLayout, OnTheDesignScreenGivesTheDesignValuesRelativeToTheParent) {
    PlainWindow tree;
    ApplyLayout(tree.window, 600);
    EXPECT_EQ(tree.control("GroupBox1")->geometry(), QRect(479, 144, 305, 225));
    // Measured from the corner of its parent, not of the window.
    EXPECT_EQ(tree.control("ButtonSTARTRENAME")->geometry(), QRect(160, 182, 120, 32));
    EXPECT_EQ(tree.control("Label10")->geometry(), QRect(16, 6, 41, 17)) << "labels keep their own size";
    EXPECT_EQ(tree.control("StatusBar1")->geometry(), QRect(1, 533, 798, 17)) << "the status line keeps its height";
}

// Widths and x positions follow the height's factor too: 80 wide becomes 102 (80 * 1.28 = 102.4).
// No screen width enters the call.
TEST(ApplyLayout, ScalesByTheScreenHeightOnly) {
    PlainWindow tree;
    ApplyLayout(tree.window, 768);
    EXPECT_EQ(tree.control("Image1")->geometry(), QRect(890, 10, 102, 35));
    EXPECT_EQ(tree.control("Image3")->geometry(), QRect(604, 10, 175, 175));
    EXPECT_EQ(tree.control("Label2")->geometry(), QRect(20, 30, 41, 17));
}

TEST(ApplyLayout, RunningAgainUndoesTheSizeThePreviewGaveImage3) {
    PlainWindow tree;
    ApplyLayout(tree.window, 768);
    // Stands in for the preview, which fits the control to a picture. The second run has to start
    // from the table's 137 x 137 again; scaling the current size would give 175 x 116.
    tree.control("Image3")->resize(137, 91);
    ApplyLayout(tree.window, 768);
    EXPECT_EQ(tree.control("Image3")->size(), QSize(175, 175));
}

TEST(ApplyLayout, SkipsControlsTheTreeDoesNotHave) {
    // Without the widget, the lookup for this row finds nothing, and the run has to pass over it
    // and go on.
    PlainWindow partial(/*withImage3=*/false);
    ApplyLayout(partial.window, 768);
    EXPECT_EQ(partial.control("ButtonEXIT")->geometry(), QRect(851, 604, 115, 40)) << "rows after the gap still apply";
}

}  // namespace

int main(int argc, char** argv) {
    // Takes Qt's own options out of argc and argv before GoogleTest parses what is left.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
