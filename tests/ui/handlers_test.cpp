// The three working panels driven as a user drives them, by clicks and keys
// on the real window, on real files: which controls show, where the focus
// goes, what the status line says, which dialogs come up, and what happens
// to the files.

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "testing/jpeg_edits.h"
#include "testing/mounted_volume.h"
#include "tests/core/test_support.h"
#include "tests/ui/form_fixture.h"
#include "ui/platform/directory_list.h"
#include "ui/platform/drive_chooser.h"
#include "ui/platform/file_list.h"
#include "ui/platform/image_box.h"
#include "ui/platform/status_line.h"
#include "ui/platform/window_dialogs.h"
#include "ui/preview/preview.h"

namespace test {
namespace {

using namespace std::chrono_literals;

using Steps = std::function<void(FormTest&)>;

// Picks a row's folder, controls and step reader in SetupOf and the prefix of its test name in
// NameOf. A new panel needs a case in both: without one NameOf gives "?", and SetupOf gives a
// PanelSetup whose step function is empty, which throws std::bad_function_call when the test body
// calls it.
enum class Panel { Header, Amend, Change };

// One state of a panel's state table, and how the user gets there.
struct StateCase {
    // Chooses the files on disk before the window opens, so a row's steps can rely on names that
    // suit its panel.
    Panel panel;
    // Serves twice: it must begin with the name StepOf gives for the expected step, and it becomes
    // part of the test's name, so letters, digits and underscores are all it may hold.
    // "ReadyKeptWithEmptiedHeader" passes for the step "Ready".
    const char* state;
    // Runs on a freshly opened window. An empty lambda stands for the state at the start.
    Steps steps;
    // Compared as a set, so the order is free. A control that is not in the panel's control list
    // must not stand here: Shown would never report it and the row would fail.
    std::vector<const char*> visible;  // of the panel's controls, those that show
    // Null skips the focus check altogether; it does not mean that no control has the focus.
    const char* focus;                 // nullptr: left to the toolkit
    // The bare text. ExpectState passes it through texts::Status before comparing, so rows don't
    // repeat what that adds; "" goes the same way.
    std::string_view status;
};

// Returns string literals, so the pointers stay valid for good. The switch has no default label,
// which lets a compiler that warns about unhandled enumerators point here when a panel is added.
const char* NameOf(Panel panel) {
    switch (panel) {
        case Panel::Header:
            return "Header";
        case Panel::Amend:
            return "Amend";
        case Panel::Change:
            return "Change";
    }
    // Reached for a value outside the three enumerators; without it the function would end without
    // a return value on that path.
    return "?";
}

// GoogleTest finds this overload through the namespace of StateCase and prints "Header
// IdleAtStart" for a failing row instead of the raw bytes of the struct.
void PrintTo(const StateCase& c, std::ostream* out) { *out << NameOf(c.panel) << " " << c.state; }

// Narrows the window down to the given controls: what else is visible is not looked at. The result
// is a set, so it compares with a row's list whatever the order of the two.
std::set<std::string> Shown(FormTest& t, const std::vector<const char*>& controls) {
    std::set<std::string> names;
    for (const char* name : controls)
        if (t.shown(name)) names.insert(name);
    return names;
}

// The panels' steps by the names the tables begin with.
std::string StepOf(const ui::HeaderPanel& panel) {
    using enum ui::HeaderPanel::State;
    // The using enum is local to the function, because the panels' State types share enumerators
    // such as Ready, Running and Closed, which would clash in one common scope. The returned words
    // are the ones the tables' state names must start with.
    switch (panel.state()) {
        case Idle:
            return "Idle";
        case Entering:
            return "Entering";
        case Ready:
            return "Ready";
        case Running:
            return "Running";
    }
    return "?";
}
// The overload is chosen by the panel's type, so the lambdas in SetupOf all read StepOf(panel) and
// differ in the accessor they call.
std::string StepOf(const ui::AmendPanel& panel) {
    using enum ui::AmendPanel::State;
    switch (panel.state()) {
        case Closed:
            return "Closed";
        case Finding:
            return "Finding";
        case Replacing:
            return "Replacing";
        case Ready:
            return "Ready";
        case Running:
            return "Running";
    }
    return "?";
}
// This panel has no Running step to report, unlike the other two.
std::string StepOf(const ui::ChangePanel& panel) {
    using enum ui::ChangePanel::State;
    switch (panel.state()) {
        case Closed:
            return "Closed";
        case Editing:
            return "Editing";
        case Confirmable:
            return "Confirmable";
    }
    return "?";
}

// The case's name begins with the step the panel must be in.
void ExpectState(FormTest& t, const StateCase& c, const std::vector<const char*>& panelControls,
                 const std::string& step) {
    // A prefix test is enough, since within one panel no step's name is the beginning of
    // another's. An unknown step gives "?", which no row starts with, so it fails here rather than
    // passing unnoticed.
    EXPECT_TRUE(std::string(c.state).starts_with(step)) << "the panel is " << step;
    // Equality of the sets checks both directions: a control that should show but is hidden fails,
    // and so does one that should be hidden but shows.
    EXPECT_EQ(Shown(t, panelControls), std::set<std::string>(c.visible.begin(), c.visible.end()));
    if (c.focus) {
        EXPECT_EQ(t.focusName(), c.focus);
    }
    // Both sides are full status texts, so a row with "" expects whatever texts::Status makes of
    // an empty text.
    EXPECT_EQ(t.status(), texts::Status(c.status));
}

// Selects the whole field and types over it, as a user does after a click.
void Retype(FormTest& t, const char* field, const QString& text) {
    // The click brings the focus to the field, which the following keys need: pressKey sends to
    // the focused control, not to a named one.
    t.click(field);
    // Ends any selection the click or an earlier step left, so that Ctrl+A starts from a plain
    // cursor position.
    t.pressKey(Qt::Key_End);
    QTest::keyClick(t.control(field), Qt::Key_A, Qt::ControlModifier);
    t.pressKey(Qt::Key_Delete);
    // With an empty text nothing is typed and the field stays cleared. The new content is not
    // committed yet: the caller does that by Enter, or by a key such as Tab that leaves the field.
    t.type(field, text);
}

// ---- Header panel ------------------------------------------------------------

const std::vector<const char*> kHeaderControls = {"ButtonFILEHEADER", "ButtonCANCELHEADER", "MaskEdit1",
                                                  "ButtonSTARTRENAME"};

// Leaves the focus in MaskEdit1, as the row EnteringAfterFileHeader checks, so callers can type
// straight away.
void OpenHeader(FormTest& t) { t.click("ButtonFILEHEADER"); }
// Goes as far as the Ready step and no further: Enter in the field commits the header and moves
// the focus to ButtonSTARTRENAME, and no file is renamed until that button is pressed.
void CommitHeader(FormTest& t) {
    OpenHeader(t);
    t.type("MaskEdit1", "May01_");
    t.pressKey(Qt::Key_Return);
}

// Follows one header run from disk to screen. The header goes in front of the whole name
// unchanged: "May01_" and "IMG_0001.JPG" give "May01_IMG_0001.JPG". The directory and the list are
// checked separately, since files could be renamed while the list still shows the old names.
TEST_F(FormTest, HeaderRunPutsTheHeaderBeforeEveryNameAndShowsTheNewList) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG"});
    openForm(pics);
    CommitHeader(*this);
    // Read before the run, so a failure tells a header that was never committed from a run that
    // went wrong.
    EXPECT_EQ(headerPanel().header(), "May01_");
    click("ButtonSTARTRENAME");

    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
    EXPECT_EQ(listedFiles(), (std::vector<QString>{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(headerPanel().header(), "May01_");  // kept for the next run

    // The field keeps the header for the next time.
    click("ButtonFILEHEADER");
    // The run closed the panel and hid the field; opening it again must not clear it.
    EXPECT_EQ(text("MaskEdit1"), "May01_");
}

// Pressing CANCEL takes the focus out of the field, and that alone commits "H". The cancel then
// closes the panel without undoing the commit, and no file gets the header.
TEST_F(FormTest, CancelAfterACommittedHeaderKeepsIt) {
    makeFiles(volumeA() + "/pics", {"a.jpg"});
    openForm(volumeA() + "/pics");
    OpenHeader(*this);
    type("MaskEdit1", "H");
    click("ButtonCANCELHEADER");  // leaving the field commits it first
    EXPECT_EQ(headerPanel().header(), "H");
    EXPECT_EQ(entriesIn(volumeA() + "/pics"), std::set<std::string>{"a.jpg"});
}

// ---- Directory changes and the guard -------------------------------------------

TEST_F(FormTest, GuardHidesTheBatchButtonsAmongProgramFilesAndShowsThemAmongPictures) {
    // Two folders on one volume let a single window meet both outcomes of the guard, and show that
    // the buttons hidden for the first come back for the second.
    const std::string programs = volumeA() + "/programs", pics = volumeA() + "/pics";
    makeFiles(programs, {"readme.txt", "setup.exe"});
    makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"});
    openForm(volumeA());

    // The window was opened on the parent, so this is a real change of directory. That matters for
    // the fields: Edit1 and Edit2 are filled by a change, not by opening the window.
    openDirectory(programs);
    EXPECT_EQ(status(), texts::Status(texts::kProgramFiles));
    EXPECT_FALSE(shown("ButtonFILEHEADER"));
    EXPECT_FALSE(shown("ButtonAMENDHEADER"));
    EXPECT_EQ(text("Edit1").toStdString(), programs);
    // The number of files in the folder just entered: readme.txt and setup.exe make 2.
    EXPECT_EQ(text("Edit2"), "2");

    openDirectory(volumeA());  // up the path, then down into the pictures
    openDirectory(pics);
    EXPECT_EQ(status(), texts::Status(texts::kPressFileHeader));
    EXPECT_TRUE(shown("ButtonFILEHEADER"));
    EXPECT_TRUE(shown("ButtonAMENDHEADER"));
    EXPECT_EQ(text("Edit1").toStdString(), pics);
    EXPECT_EQ(text("Edit2"), "3");
}

// The guard withdraws the offer to start a batch, but must not pull a panel away from a user who
// is already in it. FILE HEADER stays hidden here, as it is whenever the header panel is open.
TEST_F(FormTest, GuardLeavesAnOpenPanelOpen) {
    const std::string programs = volumeA() + "/programs";
    makeFiles(programs, {"library.dll"});
    openForm(volumeA());
    OpenHeader(*this);
    type("MaskEdit1", "H");
    openDirectory(programs);  // leaving the field by a click commits it
    EXPECT_TRUE(shown("MaskEdit1"));
    EXPECT_TRUE(shown("ButtonCANCELHEADER"));
    EXPECT_FALSE(shown("ButtonFILEHEADER"));
}

// The second volume holds setup.exe, a name that would bring up the guard's own text after a
// directory change. Choosing a drive must end with the request for a directory instead, with both
// batch buttons hidden and Edit1 on the new volume.
TEST_F(FormTest, ChoosingADriveEndsAskingForADirectoryWhateverTheGuardSaid) {
    makeFiles(volumeA() + "/pics", {"a.jpg"});
    makeFiles(volumeB(), {"setup.exe"});
    openForm(volumeA() + "/pics");
    chooseDrive(1);
    EXPECT_EQ(status(), texts::Status(texts::kChooseDirectory));
    EXPECT_FALSE(shown("ButtonFILEHEADER"));
    EXPECT_FALSE(shown("ButtonAMENDHEADER"));
    EXPECT_EQ(text("Edit1").toStdString(), volumeB());
}

// The subfolder is made from an empty list of names, which creates the directories and no file.
TEST_F(FormTest, ADirectoryChangeHidesThePreview) {
    makeFiles(volumeA() + "/pics/more", {});
    makeFiles(volumeA() + "/pics", {"IMG_0001.JPG"});
    openForm(volumeA() + "/pics");
    clickFile("IMG_0001.JPG");
    // Has to hold before the change: with no preview on show, the last check would pass without
    // proving anything.
    ASSERT_TRUE(shown("Image3"));
    openDirectory(volumeA() + "/pics/more");
    EXPECT_FALSE(shown("Image3"));
}

// ---- Amend panel -----------------------------------------------------------------

const std::vector<const char*> kAmendControls = {
    "ButtonAMENDHEADER", "GroupBox3", "MaskEdit3", "MaskEdit4", "ButtonSTARTAMENDHEAD", "ButtonCANCELAMENDHEAD"};
// The controls of the panel in its first step. MaskEdit4 and ButtonSTARTAMENDHEAD come in later
// steps and are added by With; ButtonAMENDHEADER is left out because the open panel hides it.
const std::vector<const char*> kAmendOpen = {"GroupBox3", "MaskEdit3", "ButtonCANCELAMENDHEAD"};

// Takes the list by value and extends the copy, so the shared constants kAmendOpen and kEditing
// keep their contents for the rows that follow.
std::vector<const char*> With(std::vector<const char*> names, std::initializer_list<const char*> more) {
    names.insert(names.end(), more);
    return names;
}

// Leaves the focus in MaskEdit3, which the next type or Enter relies on.
void OpenAmend(FormTest& t) { t.click("ButtonAMENDHEADER"); }
// Gets past the first field only in a folder where each listed name contains "May01", or in an
// empty one; then MaskEdit4 shows and takes the focus. Where a name lacks the word a dialog comes
// and MaskEdit4 stays hidden.
void FindMay01(FormTest& t) {
    OpenAmend(t);
    t.type("MaskEdit3", "May01");
    t.pressKey(Qt::Key_Return);
}
// The whole amend run by the keyboard, then START RENAME by a click.
void RunAmend(FormTest& t, const QString& word, const QString& replacement) {
    // The word must stand in every name of the folder. Otherwise MaskEdit4 never shows, and the
    // replacement typed next has no field to go to.
    OpenAmend(t);
    t.type("MaskEdit3", word);
    t.pressKey(Qt::Key_Return);
    t.type("MaskEdit4", replacement);
    t.pressKey(Qt::Key_Return);
    t.click("ButtonSTARTAMENDHEAD");
}
// Stops at the Ready step, with the focus on ButtonSTARTAMENDHEAD, so a caller can start the run
// by Enter or by a click, or change something first.
void ReplaceByJun02(FormTest& t) {
    FindMay01(t);
    t.type("MaskEdit4", "Jun02");
    t.pressKey(Qt::Key_Return);
}

// Shows which fields belong to what: Edit4 and Edit5 are filled while the words are entered,
// whereas Edit1 stays empty until the run's re-read goes through the directory-change handling.
TEST_F(FormTest, AmendRunReplacesTheWordAndRefillsTheDirectoryFields) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"});
    openForm(pics);
    ReplaceByJun02(*this);
    EXPECT_EQ(text("Edit4").toStdString(), pics);
    EXPECT_EQ(text("Edit5"), "2");
    EXPECT_EQ(text("Edit1"), "");  // no directory change yet
    click("ButtonSTARTAMENDHEAD");

    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"Jun02_IMG_0001.JPG", "Jun02_IMG_0002.JPG"}));
    EXPECT_EQ(listedFiles(), (std::vector<QString>{"Jun02_IMG_0001.JPG", "Jun02_IMG_0002.JPG"}));
    EXPECT_EQ(text("Edit1").toStdString(), pics);  // the change handler ran in full
    EXPECT_EQ(text("Edit2"), "2");
    // That handling writes status texts of its own, so this also checks that the run's result is
    // what stands in the end.
    EXPECT_EQ(status(), texts::Status(texts::kReplaceDone));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(amendPanel().findWord(), "May01");  // kept after a run
    EXPECT_EQ(amendPanel().replaceWord(), "Jun02");
}

// Replacing "_x" by ".exe" turns "a_x.txt" into "a.exe.txt", a name the guard objects to although
// ".exe" is not at its end. FILE HEADER is hidden accordingly, while AMEND HEADER comes back
// because its own panel has just closed.
TEST_F(FormTest, AmendShowsItsButtonEvenWhenTheResultIsGuarded) {
    const std::string dir = volumeA() + "/files";
    makeFiles(dir, {"a_x.txt", "b_x.txt"});
    openForm(dir);
    RunAmend(*this, "_x", ".exe");

    EXPECT_EQ(entriesIn(dir), (std::set<std::string>{"a.exe.txt", "b.exe.txt"}));
    EXPECT_FALSE(shown("ButtonFILEHEADER"));
    EXPECT_TRUE(shown("ButtonAMENDHEADER"));
    EXPECT_EQ(status(), texts::Status(texts::kReplaceDone));
}

// One name without the word is enough to refuse it. The odd name sorts before the two good ones in
// the first round ("a_odd.jpg") and after them in the second ("z_odd.jpg"), so a check that looked
// at one end of the list alone would be caught.
TEST_F(FormTest, AmendMissingWordIsReportedWhereverTheNameStands) {
    for (const char* odd : {"a_odd.jpg", "z_odd.jpg"}) {
        SCOPED_TRACE(odd);
        // A folder of its own for each round, named after the odd file, so the first round's files
        // don't count in the second.
        const std::string dir = volumeA() + "/" + odd;
        makeFiles(dir, {"m_May01.jpg", "n_May01.jpg", odd});
        openForm(dir);
        // The recorder belongs to the test and not to the window, so the first round's dialog
        // would still be in it.
        dialogs.shown.clear();
        FindMay01(*this);
        EXPECT_EQ(dialogs.shown, std::vector{Message(texts::kWordMissing.data())});
        EXPECT_FALSE(shown("MaskEdit4"));
        // The refused word is kept although the panel goes no further than Finding.
        EXPECT_EQ(amendPanel().findWord(), "May01");
    }
}

// The replacement may be empty, unlike the word to find: "May01_IMG_0001.JPG" without "May01_" is
// "IMG_0001.JPG".
TEST_F(FormTest, AmendWithEmptyReplacementDeletesTheWord) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"May01_IMG_0001.JPG"});
    openForm(pics);
    OpenAmend(*this);
    type("MaskEdit3", "May01_");
    // Moves the focus to MaskEdit4, so the second Enter commits that field and not the first one
    // again.
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Return);  // an empty replacement is accepted
    EXPECT_TRUE(shown("ButtonSTARTAMENDHEAD"));
    click("ButtonSTARTAMENDHEAD");
    EXPECT_EQ(entriesIn(pics), std::set<std::string>{"IMG_0001.JPG"});
}

// With no names at all, "the word stands in every name" holds trivially, so no dialog comes and
// the run can start. It renames nothing and still ends with the done text.
TEST_F(FormTest, AmendInAnEmptyDirectoryAcceptsAnyWordAndRenamesNothing) {
    const std::string empty = volumeA() + "/empty";
    makeFiles(empty, {});
    openForm(empty);
    ReplaceByJun02(*this);
    EXPECT_TRUE(dialogs.shown.empty());
    click("ButtonSTARTAMENDHEAD");
    EXPECT_TRUE(entriesIn(empty).empty());
    EXPECT_EQ(status(), texts::Status(texts::kReplaceDone));
}

// Cancel clears the committed words in the panel but not the text in the fields. On reopening,
// MaskEdit3 shows "May01" again, yet it counts only once it is committed anew, which is why
// MaskEdit4 is hidden.
TEST_F(FormTest, AmendCancelForgetsBothWordsButTheFieldsKeepThem) {
    makeFiles(volumeA() + "/pics", {"May01_a.jpg"});
    openForm(volumeA() + "/pics");
    ReplaceByJun02(*this);
    click("ButtonCANCELAMENDHEAD");
    EXPECT_EQ(amendPanel().findWord(), "");
    EXPECT_EQ(amendPanel().replaceWord(), "");
    OpenAmend(*this);
    EXPECT_EQ(text("MaskEdit3"), "May01");
    EXPECT_FALSE(shown("MaskEdit4"));
}

// ---- Change-filename panel ---------------------------------------------------------

const std::vector<const char*> kChangeControls = {"GroupBox2", "MaskEdit2", "ButtonCONFIRMCHANGE", "ButtonCANCELCHANGE",
                                                  "Image3"};
// The open panel with a picture's preview and no committed name. ButtonCONFIRMCHANGE joins through
// With in the rows where a name has been committed.
const std::vector<const char*> kEditing = {"GroupBox2", "MaskEdit2", "ButtonCANCELCHANGE", "Image3"};

// Waits for the preview, after which MaskEdit2 has the focus with the file's path selected in it.
// Tests that act while the preview still loads use clickFileAndGoOn instead.
void ClickPicture(FormTest& t) { t.clickFile("IMG_0001.JPG"); }
// Typing replaces the selected path, and Enter commits "beach" as "beach.JPG", since a name
// without an extension takes the old one. The focus then goes to ButtonCONFIRMCHANGE; the file is
// not renamed yet.
void NameItBeach(FormTest& t) {
    ClickPicture(t);
    t.type("MaskEdit2", "beach");
    t.pressKey(Qt::Key_Return);
}

// ---- The panels' state tables ------------------------------------------------------

// Each panel in a folder of its own files: the controls it owns, and the
// step it is in.
struct PanelSetup {
    // Chosen so that the table's steps work: the steps must find here the names they click and the
    // words they look for.
    std::vector<std::string> files;
    // The controls to look at for this panel; those a row does not list as visible must be hidden.
    std::vector<const char*> controls;
    // Reads the panel when it is called and not when the setup is made, so it gives the step
    // reached after the row's actions.
    std::function<std::string(FormTest&)> step;
};

// Builds the setup afresh for each test. The lambdas take the window test as an argument and
// capture nothing, so a setup does not depend on a window being open.
PanelSetup SetupOf(Panel panel) {
    switch (panel) {
        case Panel::Header:
            return {
                {"IMG_0001.JPG", "IMG_0002.JPG"}, kHeaderControls, [](FormTest& t) { return StepOf(t.headerPanel()); }};
        case Panel::Amend:
            // "May01" stands in both names, so FindMay01 succeeds, while "IMG_0001" stands in the
            // first alone, which the row for a missing word needs.
            return {{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}, kAmendControls, [](FormTest& t) {
                        return StepOf(t.amendPanel());
                    }};
        case Panel::Change:
            // Two pictures, so that a second one can be clicked while the first is being renamed,
            // and notes.txt, which gets no preview.
            return {{"IMG_0001.JPG", "IMG_0002.JPG", "notes.txt"}, kChangeControls, [](FormTest& t) {
                        return StepOf(t.changePanel());
                    }};
    }
    // For a value outside the enumerators: no files, no controls and an empty step function that
    // must not be called.
    return {};
}

// Joins the window fixture with a row of the table. GoogleTest makes a new object for each row, so
// a row starts with its own window and cannot depend on the one before.
class PanelStates : public FormTest, public ::testing::WithParamInterface<StateCase> {};

// The files must be on disk before openForm, because the window lists the folder when it opens.
// The step is read last, in the call to ExpectState, once the row's actions are over.
TEST_P(PanelStates, ShowTheirControlsFocusAndStatus) {
    const PanelSetup panel = SetupOf(GetParam().panel);
    makeFiles(volumeA() + "/pics", panel.files);
    openForm(volumeA() + "/pics");
    GetParam().steps(*this);
    ExpectState(*this, GetParam(), panel.controls, panel.step(*this));
}

// The test names are built from panel and state, such as "Header_IdleAtStart". The panel's name in
// front keeps them unique, which GoogleTest requires: both Amend and Change have a row
// ClosedAtStart.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelStates,
    ::testing::Values(
        // FILE HEADER
        StateCase{
            Panel::Header, "IdleAtStart", [](FormTest&) {}, {"ButtonFILEHEADER"}, "DirectoryListBox1", texts::kOpening},
        StateCase{Panel::Header,
                  "EnteringAfterFileHeader",
                  OpenHeader,
                  {"ButtonCANCELHEADER", "MaskEdit1"},
                  "MaskEdit1",
                  texts::kEnterHeader},
        StateCase{Panel::Header,
                  "ReadyAfterHeaderAndEnter",
                  CommitHeader,
                  {"ButtonCANCELHEADER", "MaskEdit1", "ButtonSTARTRENAME"},
                  "ButtonSTARTRENAME",
                  texts::kPressStartRename},
        StateCase{Panel::Header,
                  "EnteringKeptByEmptyHeader",
                  [](FormTest& t) {
                      // Enter in the untouched field commits an empty header. That is refused
                      // without a dialog: the panel stays in Entering, START RENAME does not
                      // appear, and the focus goes to CANCEL.
                      OpenHeader(t);
                      t.pressKey(Qt::Key_Return);
                  },
                  {"ButtonCANCELHEADER", "MaskEdit1"},
                  "ButtonCANCELHEADER",
                  texts::kEmptyHeader},
        StateCase{Panel::Header,
                  "ReadyKeptWithEmptiedHeader",
                  [](FormTest& t) {
                      // From Ready the field is emptied and left by Tab. The status line reports
                      // the empty header, but the step does not fall back to Entering and START
                      // RENAME stays on show.
                      CommitHeader(t);
                      Retype(t, "MaskEdit1", "");
                      t.pressKey(Qt::Key_Tab);
                  },
                  {"ButtonCANCELHEADER", "MaskEdit1", "ButtonSTARTRENAME"},
                  "ButtonSTARTRENAME",
                  texts::kEmptyHeader},
        StateCase{Panel::Header,
                  "IdleAfterCancel",
                  [](FormTest& t) {
                      // Cancelling from Ready and not from Entering also checks that START RENAME
                      // disappears. The status text is empty here, whereas after a run it tells
                      // the result.
                      CommitHeader(t);
                      t.click("ButtonCANCELHEADER");
                  },
                  {"ButtonFILEHEADER"},
                  nullptr,
                  ""},
        StateCase{Panel::Header,
                  "IdleAfterStartRename",
                  [](FormTest& t) {
                      CommitHeader(t);
                      t.click("ButtonSTARTRENAME");
                  },
                  {"ButtonFILEHEADER"},
                  nullptr,
                  texts::kHeaderDone},
        // AMEND HEADER
        StateCase{Panel::Amend, "ClosedAtStart", [](FormTest&) {}, {"ButtonAMENDHEADER"}, nullptr, texts::kOpening},
        StateCase{Panel::Amend, "FindingAfterAmendHeader", OpenAmend, kAmendOpen, "MaskEdit3", texts::kOpening},
        StateCase{Panel::Amend, "FindingKeptByEmptyWord",
                  [](FormTest& t) {
                      // Enter with nothing typed: an empty word to find is refused by the status
                      // line alone, and MaskEdit4 stays hidden.
                      OpenAmend(t);
                      t.pressKey(Qt::Key_Return);
                  },
                  kAmendOpen, "ButtonCANCELAMENDHEAD", texts::kEmptyWord},
        StateCase{Panel::Amend, "FindingKeptByMissingWord",
                  [](FormTest& t) {
                      // "IMG_0001" stands in "May01_IMG_0001.JPG" but not in "May01_IMG_0002.JPG",
                      // so the word is refused. The row expects the opening text in the status
                      // line, not one about the word.
                      OpenAmend(t);
                      t.type("MaskEdit3", "IMG_0001");
                      t.pressKey(Qt::Key_Return);
                  },
                  kAmendOpen, nullptr, texts::kOpening},
        StateCase{Panel::Amend, "ReplacingAfterAWordInEveryName", FindMay01, With(kAmendOpen, {"MaskEdit4"}),
                  "MaskEdit4", texts::kEnterNewWord},
        StateCase{Panel::Amend, "ReadyAfterTheReplacement", ReplaceByJun02,
                  With(kAmendOpen, {"MaskEdit4", "ButtonSTARTAMENDHEAD"}), "ButtonSTARTAMENDHEAD",
                  texts::kPressStartOperation},
        StateCase{Panel::Amend, "ReadyKeptWhenTheNewWordIsMissing",
                  [](FormTest& t) {
                      // Changing the first word after both were accepted: "zzz" stands in no name,
                      // but the panel keeps the Ready step and START stays on show.
                      ReplaceByJun02(t);
                      Retype(t, "MaskEdit3", "zzz");
                      t.pressKey(Qt::Key_Tab);
                  },
                  With(kAmendOpen, {"MaskEdit4", "ButtonSTARTAMENDHEAD"}), nullptr, texts::kOpening},
        StateCase{Panel::Amend,
                  "ClosedAfterCancel",
                  [](FormTest& t) {
                      ReplaceByJun02(t);
                      t.click("ButtonCANCELAMENDHEAD");
                  },
                  {"ButtonAMENDHEADER"},
                  nullptr,
                  ""},
        StateCase{Panel::Amend,
                  "ClosedAfterStartRename",
                  [](FormTest& t) {
                      ReplaceByJun02(t);
                      t.click("ButtonSTARTAMENDHEAD");
                  },
                  {"ButtonAMENDHEADER"},
                  nullptr,
                  texts::kReplaceDone},
        // a click on a file of the list
        StateCase{Panel::Change, "ClosedAtStart", [](FormTest&) {}, {}, nullptr, texts::kOpening},
        StateCase{Panel::Change, "EditingAfterAClickOnAPicture", ClickPicture, kEditing, "MaskEdit2",
                  texts::kEnterNewName},
        StateCase{Panel::Change,
                  "EditingWithoutPreviewForOtherFiles",
                  [](FormTest& t) { t.clickFile("notes.txt"); },
                  {"GroupBox2", "MaskEdit2", "ButtonCANCELCHANGE"},
                  "MaskEdit2",
                  texts::kEnterNewName},
        StateCase{Panel::Change, "EditingKeptByAnEmptyName",
                  [](FormTest& t) {
                      // Unlike an empty header or an empty word to find, an empty file name leaves
                      // the status text as it was; the refusal shows in the focus, which goes to
                      // CANCEL.
                      ClickPicture(t);
                      t.pressKey(Qt::Key_Delete);  // the pre-filled path is selected
                      t.pressKey(Qt::Key_Return);
                  },
                  kEditing, "ButtonCANCELCHANGE", texts::kEnterNewName},
        StateCase{Panel::Change, "ConfirmableAfterAName", NameItBeach, With(kEditing, {"ButtonCONFIRMCHANGE"}),
                  "ButtonCONFIRMCHANGE", texts::kPressConfirm},
        StateCase{Panel::Change, "EditingAnotherFileKeepsConfirm",
                  [](FormTest& t) {
                      // The second click takes the step from Confirmable back to Editing, yet
                      // ButtonCONFIRMCHANGE, shown for the first file, is not hidden again. Here
                      // the visible controls alone would not tell the step.
                      NameItBeach(t);
                      t.clickFile("IMG_0002.JPG");
                  },
                  With(kEditing, {"ButtonCONFIRMCHANGE"}), "MaskEdit2", texts::kEnterNewName},
        StateCase{Panel::Change,
                  "ClosedAfterConfirmWithThePreviewLeft",
                  [](FormTest& t) {
                      // Image3 counts among this panel's controls but does not close with it: the
                      // preview stays until something else hides it, such as a change of
                      // directory.
                      NameItBeach(t);
                      t.click("ButtonCONFIRMCHANGE");
                  },
                  {"Image3"},
                  nullptr,
                  texts::kRenameDone},
        StateCase{Panel::Change,
                  "ClosedAfterCancelWithThePreviewLeft",
                  [](FormTest& t) {
                      NameItBeach(t);
                      t.click("ButtonCANCELCHANGE");
                  },
                  {"Image3"},
                  nullptr,
                  ""}),
    [](const auto& info) { return std::string(NameOf(info.param.panel)) + "_" + info.param.state; });

// Opens the window in SetUp, so a test's body starts with the two pictures listed. A test that has
// to set something before openForm, such as loadPreview, must use FormTest itself.
class ChangePanel : public FormTest {
protected:
    void SetUp() override {
        makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG"});
        openForm(pics);
    }
    // Initialised after the base class has been constructed, so volumeA() already knows the
    // scratch directory; SetUp runs later still.
    const std::string pics = volumeA() + "/pics";
};

TEST_F(ChangePanel, ClickShowsThePathThePreviewAndAsksForAName) {
    ClickPicture(*this);
    EXPECT_EQ(text("Edit3").toStdString(), pics + "/IMG_0001.JPG");
    EXPECT_EQ(text("MaskEdit2").toStdString(), pics + "/IMG_0001.JPG");
    // The width is the limit: 137 wide makes 137 * 48 / 64 = 102.75 high, cut to 102.
    EXPECT_EQ(control("Image3")->size(), QSize(137, 102));  // a 64 x 48 picture, fitted
    // The size alone could come from the layout; this makes sure that a picture is really in the
    // box.
    EXPECT_FALSE(control<ui::ImageBox>("Image3")->image().isNull());
    // Kept without its dot and in the case the file had, so a new name ends in ".JPG" and not in
    // ".jpg".
    EXPECT_EQ(changePanel().oldExtension(), "JPG");
}

// The extension is added when the name is committed, so the user sees "beach.JPG" in the field
// before confirming it.
TEST_F(ChangePanel, BeachGetsTheOldExtensionAndConfirmRenamesIt) {
    NameItBeach(*this);
    EXPECT_EQ(text("MaskEdit2"), "beach.JPG");
    click("ButtonCONFIRMCHANGE");

    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"IMG_0002.JPG", "beach.JPG"}));
    // The list's order ignores case: by plain byte values "IMG_0002.JPG" would come before
    // "beach.JPG", as capitals precede small letters there.
    EXPECT_EQ(listedFiles(), (std::vector<QString>{"beach.JPG", "IMG_0002.JPG"}));
    EXPECT_TRUE(shown("Image3"));
    EXPECT_TRUE(dialogs.shown.empty());
    // After a rename the panel forgets file and name, unlike the header and amend panels, which
    // keep their words after a run.
    EXPECT_EQ(changePanel().chosenFile(), "");
    EXPECT_EQ(changePanel().newName(), "");
}

// A typed extension other than the old one is allowed: "beach.png" brings one warning and can then
// be confirmed. The preview's size is taken twice, during the dialog and after it, because the
// return from the dialog changes it.
TEST_F(ChangePanel, ANewExtensionIsWarnedAboutThenTheStatusSaysSo) {
    ClickPicture(*this);
    std::vector<QSize> previewWhileShown;
    // Runs inside showMessage, so the size is the one at the moment of the dialog. Collecting into
    // a vector also shows how many dialogs there were.
    dialogs.whileShown = [&](const ShownDialog&) { previewWhileShown.push_back(control("Image3")->size()); };
    type("MaskEdit2", "beach.png");
    pressKey(Qt::Key_Return);

    EXPECT_EQ(dialogs.shown, std::vector{Message("Please note that you have entered a new extension, the file may "
                                                 "not be read properly")});
    EXPECT_EQ(status(), texts::Status(texts::kNewExtension));
    EXPECT_TRUE(shown("ButtonCONFIRMCHANGE"));
    // The dialog's return re-applied the layout: the preview is square now.
    EXPECT_EQ(previewWhileShown, std::vector<QSize>{QSize(137, 102)});
    EXPECT_EQ(control("Image3")->size(), QSize(137, 137));
}

// Cleaning works from the end, one character at a time: "beach. ." loses its dot, then the space,
// then the dot before it, which gives the three dialogs in this order. "beach" is left and takes
// the old extension.
TEST_F(ChangePanel, TrailingDotsAndSpacesAreDroppedOneDialogEach) {
    ClickPicture(*this);
    type("MaskEdit2", "beach. .");
    pressKey(Qt::Key_Return);
    EXPECT_EQ(dialogs.shown,
              (std::vector{Message("New file name with a dot at the end will be adjusted automatically."),
                           Message("New file name with space at the end will be adjusted automatically."),
                           Message("New file name with a dot at the end will be adjusted automatically.")}));
    EXPECT_EQ(text("MaskEdit2"), "beach.JPG");
    EXPECT_EQ(status(), texts::Status(texts::kPressConfirm));
}

// The field still holds the full path, whose extension is the file's own, so no warning comes and
// nothing is added. Confirming renames the file to its own name, which must count as done and not
// as a clash with an existing file.
TEST_F(ChangePanel, TheUntouchedPathKeepsItsExtensionAndRenamesOntoItself) {
    ClickPicture(*this);
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(shown("ButtonCONFIRMCHANGE"));
    // CONFIRM is on show, but the status text stays the one from the click, unlike after a typed
    // name, where it changes to kPressConfirm.
    EXPECT_EQ(status(), texts::Status(texts::kEnterNewName));
    click("ButtonCONFIRMCHANGE");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    EXPECT_EQ(status(), texts::Status(texts::kRenameDone));
}

// "IMG_0002" becomes "IMG_0002.JPG", which exists. The rename must fail rather than overwrite the
// other picture, and the panel closes all the same, with the failure in the status line.
TEST_F(ChangePanel, RenamingOntoAnotherFileFailsAndTheFileStays) {
    ClickPicture(*this);
    type("MaskEdit2", "IMG_0002");
    pressKey(Qt::Key_Return);
    click("ButtonCONFIRMCHANGE");
    EXPECT_EQ(dialogs.shown, std::vector{Message("Error renaming file!")});
    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    EXPECT_EQ(status(), texts::Status(texts::kRenameFailed));
    EXPECT_FALSE(shown("GroupBox2"));
}

TEST_F(ChangePanel, APictureThatCannotBeShownEndsTheClickWithTheErrorReport) {
    ClickPicture(*this);
    // Not committed by a key: the directory click below takes the focus away, and that commits it
    // as "typed.JPG".
    type("MaskEdit2", "typed");
    std::ofstream(pics + "/broken.jpg") << "not a picture";
    openDirectory(pics);  // re-read to list it
    // Taken after the re-read, which may set a text of its own, so the comparison covers the click
    // alone.
    const QString statusBefore = status();
    clickFile("broken.jpg");

    EXPECT_EQ(dialogs.shown, std::vector{ErrorReport(ui::ErrorReportText(preview::kImageCannotBeShown))});
    EXPECT_TRUE(shown("GroupBox2"));
    // The click had already chosen the file when its picture failed, so Edit3 shows the new path,
    // while the name field still holds the text from before.
    EXPECT_EQ(text("Edit3").toStdString(), pics + "/broken.jpg");
    EXPECT_FALSE(shown("Image3"));
    // The error report is no activation: status line and field as they were.
    EXPECT_EQ(status(), statusBefore);
    EXPECT_EQ(text("MaskEdit2"), "typed.JPG");
    EXPECT_NE(focusName(), "MaskEdit2");
}

// Gives the bytes of a JPEG file in one colour, encoded in memory so that a test can edit them
// before writing them out. One colour makes it easy to tell which of two pictures is on show.
QByteArray FlatJpeg(QSize size, Qt::GlobalColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray jpeg;
    // Writes straight into the byte array and is declared after it, so the buffer goes first when
    // the function ends.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return jpeg;
}

// A photo's thumbnail only stands in while the picture itself is read: a
// blue photo whose red thumbnail an editor left stale ends up blue, and the
// same photo cut short (a copy that did not finish) is reported, its
// stand-in taken away.
TEST_F(ChangePanel, ThePictureReplacesTheThumbnailThatStoodInForIt) {
    const QByteArray photo = test::WithExifThumbnail(FlatJpeg({640, 480}, Qt::blue), FlatJpeg({160, 120}, Qt::red));
    std::ofstream(pics + "/stale.jpg", std::ios::binary).write(photo.constData(), photo.size());
    // The first six tenths of the bytes. The multiplication comes first, since 6 / 10 in whole
    // numbers is 0; 5000 bytes give 3000. The thumbnail sits near the start of the file and
    // survives the cut, while the picture's own data is incomplete.
    std::ofstream(pics + "/cut.jpg", std::ios::binary).write(photo.constData(), photo.size() * 6 / 10);
    openDirectory(pics);  // re-read to list them

    clickFile("stale.jpg");
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_TRUE(shown("Image3"));
    const QImage& preview = control<ui::ImageBox>("Image3")->image();
    EXPECT_EQ(preview.size(), QSize(137, 102));
    // The centre of the fitted picture of 137 x 102, well away from its edges.
    const QRgb middle = preview.pixel(68, 51);
    // Limits instead of exact values, because JPEG does not keep colours exactly. A red thumbnail
    // left in place would fail on both channels.
    EXPECT_TRUE(qBlue(middle) > 190 && qRed(middle) < 70) << std::hex << middle;
    EXPECT_EQ(status(), texts::Status(texts::kEnterNewName));

    clickFile("cut.jpg");
    // The list of dialogs was empty after the first picture, so the one report here belongs to the
    // cut one. The local variable preview does not get in the way: before "::" the compiler looks
    // for namespaces and types alone.
    EXPECT_EQ(dialogs.shown, std::vector{ErrorReport(ui::ErrorReportText(preview::kImageCannotBeShown))});
    EXPECT_FALSE(shown("Image3"));
    EXPECT_EQ(text("Edit3").toStdString(), pics + "/cut.jpg");
}

// The thumbnail stands in, and the user types the new name while the picture
// is still read: the picture, once in, leaves the name and the focus as they
// are.
TEST_F(FormTest, ANameTypedWhileTheThumbnailStandsInStaysWhenThePictureComes) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG"});
    // The gate for the full picture: the loader waits on it after giving the thumbnail, and the
    // test opens it once the name has been typed.
    std::promise<void> pictureRead;
    // Set before openForm, which is why this test builds its window itself. The future is shared
    // because std::function needs a callable that can be copied, and a plain std::future cannot
    // be.
    loadPreview = [read = pictureRead.get_future().share()](const std::string& path, std::stop_token stop,
                                                            const preview::StandIn& standIn) {
        QImage thumbnail(40, 30, QImage::Format_RGB32);
        thumbnail.fill(Qt::red);
        standIn(thumbnail);
        // Blocks the loading thread, not the window's, so the test can go on typing in the
        // meantime.
        read.wait();
        return preview::Load(path, std::move(stop));
    };
    openForm(pics);
    // clickFile would wait for the preview here, and the preview waits for the test.
    clickFileAndGoOn("IMG_0001.JPG");
    // The result is kept and asserted further down, after the picture has been let go: an ASSERT
    // at this point would leave the test with a load still held.
    const bool stoodIn = QTest::qWaitFor([&] { return shown("Image3"); });
    if (stoodIn) type("MaskEdit2", "beach");
    const QString typed = text("MaskEdit2");
    pictureRead.set_value();
    waitForPreview();

    ASSERT_TRUE(stoodIn);
    // Guards the comparison after it, which would also hold if nothing had been typed at all.
    EXPECT_TRUE(typed.endsWith("beach"));
    EXPECT_EQ(text("MaskEdit2"), typed);
    EXPECT_EQ(focusName(), "MaskEdit2");
    EXPECT_EQ(control("Image3")->size(), QSize(137, 102));  // the picture, fitted
}

// One click causes two things, and their order matters. Losing the focus commits "beach." for the
// first file, with the dialog about the dot, and only then does the click choose the second file.
// The other way round the name would be given to the wrong file.
TEST_F(ChangePanel, LeavingTheNameByAClickInTheListCommitsItBeforeTheClick) {
    ClickPicture(*this);
    type("MaskEdit2", "beach.");
    QString selectedWhileShown;
    // Notes which file the panel has while the dialog is up; it must still be the first one.
    dialogs.whileShown = [&](const ShownDialog&) { selectedWhileShown = text("Edit3"); };
    clickFile("IMG_0002.JPG");

    ASSERT_EQ(dialogs.shown.size(), 1u);  // the trailing dot of "beach."
    EXPECT_EQ(selectedWhileShown.toStdString(), pics + "/IMG_0001.JPG");
    EXPECT_EQ(text("Edit3").toStdString(), pics + "/IMG_0002.JPG");
    EXPECT_EQ(text("MaskEdit2").toStdString(), pics + "/IMG_0002.JPG");
    // On show from the name just committed for the first file; choosing the second does not hide
    // it.
    EXPECT_TRUE(shown("ButtonCONFIRMCHANGE"));
}

// Moving through the list by key must do what a click does: choose the file, show it and take the
// focus to the name field.
TEST_F(ChangePanel, AnArrowKeyInTheListChoosesTheNeighbour) {
    ClickPicture(*this);
    click("FileListBox1");  // back into the list, below the entries
    // pressKey goes to whatever has the focus, so without this the arrow key could end up in the
    // name field.
    ASSERT_EQ(focusName(), "FileListBox1");
    pressKey(Qt::Key_Down);
    EXPECT_EQ(text("Edit3").toStdString(), pics + "/IMG_0002.JPG");
    EXPECT_EQ(focusName(), "MaskEdit2");
    EXPECT_EQ(status(), texts::Status(texts::kEnterNewName));
}

// ---- Previews off the window's thread ---------------------------------------------

// Preview loads that the test holds: a load of a held path begins, then
// waits until the test lets it go on. A load on the window's thread is
// never held (the window would freeze for good); it is noted instead.
class HeldLoads {
public:
    // Call it before the click that asks for the picture: a load that has passed its check of the
    // held paths is no longer stopped.
    void hold(const std::string& path) {
        const std::lock_guard lock(mutex_);
        held_.insert(path);
    }
    // Frees all held paths at once. The inner block ends the lock before the notification, so the
    // woken threads don't run straight into a mutex that is still taken.
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_.clear();
        }
        // Wakes all waiters, because the loader and the test wait on the same condition variable
        // for different things; a single wake-up could reach the wrong one.
        changed_.notify_all();
    }
    // Waits until the load of `path` has begun.
    void waitUntilBegun(const std::string& path) {
        std::unique_lock lock(mutex_);
        // The condition is checked before waiting, so a load that began earlier does not leave the
        // test waiting for a notification that has already passed.
        changed_.wait(lock, [&] { return begun_.contains(path); });
    }
    // Waits until the load of `path` has ended, and its outcome is on its
    // way to the window.
    void waitUntilEnded(const std::string& path) {
        std::unique_lock lock(mutex_);
        // Tells that the picture has been read, not that the window has received it: the mark is
        // set before the loader returns its result.
        changed_.wait(lock, [&] { return ended_.contains(path); });
    }
    bool ranOnTheWindowsThread() {
        // The flag is written under the same mutex from inside a load, so it is read under it too.
        const std::lock_guard lock(mutex_);
        return ranOnTheWindowsThread_;
    }

    // Passes through three stages: mark the load as begun and wait while its path is held, read
    // the picture without the lock, then mark it as ended. hold, release and the two waits can
    // therefore be called from the test's thread at any stage.
    preview::Picture operator()(const std::string& path, std::stop_token stop, const preview::StandIn& standIn) {
        {
            std::unique_lock lock(mutex_);
            begun_.insert(path);
            // Sent before the wait below, since the test releases a path only after it has seen
            // the load begin.
            changed_.notify_all();
            // Compares with the thread the application object lives in, which is the one that runs
            // the window's events.
            if (QThread::currentThread() == qApp->thread())
                ranOnTheWindowsThread_ = true;
            else
                changed_.wait(lock, [&] { return !held_.contains(path); });
        }
        // Outside the lock: reading takes time, and the window's thread must not be kept waiting
        // on the mutex meanwhile.
        preview::Picture picture = preview::Load(path, std::move(stop), standIn);
        {
            const std::lock_guard lock(mutex_);
            ended_.insert(path);
        }
        // Comes before the return, so a test that goes on from waitUntilEnded still has to give
        // the window time to receive the picture.
        changed_.notify_all();
        return picture;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    // Paths are added and never taken out, so once a path has begun, a later wait for it returns
    // at once. The same goes for the ended ones.
    std::set<std::string> begun_;
    std::set<std::string> ended_;
    bool ranOnTheWindowsThread_ = false;
};

// Notes the file that the change panel shows each time the preview appears.
class PreviewShows : public QObject {
public:
    // Needs an open window, as it looks up Image3 right away. Qt drops the filter when this object
    // is destroyed, so a local recorder can end before the window does.
    PreviewShows(FormTest& t) : t_(t) { t.control("Image3")->installEventFilter(this); }
    std::vector<std::string> files;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A Show event comes when the control turns from hidden to visible. A picture exchanged
        // while the box is already on show adds no entry.
        if (event->type() == QEvent::Show) files.push_back(t_.text("Edit3").toStdString());
        // Lets the event go on to the control; true would swallow it.
        return false;
    }

private:
    FormTest& t_;
};

// The files cover the cases for loading: two wide pictures, a tall one whose fitted size differs
// from theirs, one that cannot be decoded and a text file without a preview.
class SlowPreviews : public FormTest {
protected:
    void SetUp() override {
        makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG", "notes.txt"});
        QImage(48, 64, QImage::Format_RGB32).save(QString::fromStdString(pics + "/tall.JPG"), "JPEG");
        std::ofstream(pics + "/broken.jpg") << "not a picture";
        // A thin wrapper, because HeldLoads holds a mutex and cannot be copied into a
        // std::function. It has to be in place before openForm.
        loadPreview = [this](const std::string& path, std::stop_token stop, const preview::StandIn& standIn) {
            return (*loads)(path, std::move(stop), standIn);
        };
        openForm(pics);
    }
    // Runs after a failed ASSERT as well, so a held load is let go before the window is destroyed.
    void TearDown() override { loads->release(); }  // lets the loader's thread end

    const std::string pics = volumeA() + "/pics";
    std::shared_ptr<HeldLoads> loads = std::make_shared<HeldLoads>();
};

// Whatever the first picture comes to, shown or not to be shown, the second
// click alone counts.
class SlowFirstPicture : public SlowPreviews, public ::testing::WithParamInterface<const char*> {};

// The first load is held while the second file is clicked, so its outcome reaches the window late.
// It must be dropped in both rows: the good picture is not shown, and the broken one raises no
// report about a file the user has already left.
TEST_P(SlowFirstPicture, ASecondPictureClickedWhileTheFirstLoadsIsTheOnlyOneShown) {
    const std::string first = pics + "/" + GetParam();
    PreviewShows shows(*this);
    loads->hold(first);
    clickFileAndGoOn(GetParam());
    // Makes sure that the load is under way and not just queued when the second click comes.
    loads->waitUntilBegun(first);
    // The click has returned while its picture is still being read.
    EXPECT_TRUE(form().previewPending());
    EXPECT_FALSE(shown("Image3"));
    EXPECT_EQ(text("Edit3").toStdString(), first);

    clickFileAndGoOn("tall.JPG");
    loads->release();
    waitForPreview();

    // Checked first, as the rest would mean little if the loads had run on the window's own
    // thread, where nothing is held.
    EXPECT_FALSE(loads->ranOnTheWindowsThread());
    // One entry means that the box appeared once, with the second file chosen. Looking at the
    // final state alone would miss a first picture that flashed up in between.
    EXPECT_EQ(shows.files, std::vector<std::string>{pics + "/tall.JPG"});
    // Here the height is the limit: 137 high makes 137 * 48 / 64 = 102.75 wide, cut to 102.
    EXPECT_EQ(control("Image3")->size(), QSize(102, 137));  // 48 x 64, fitted
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(text("MaskEdit2").toStdString(), pics + "/tall.JPG");
    EXPECT_EQ(focusName(), "MaskEdit2");
    EXPECT_EQ(status(), texts::Status(texts::kEnterNewName));
}

// The names come from the row's index, because a file name has a dot in it, which a test name may
// not have.
INSTANTIATE_TEST_SUITE_P(FirstPictures, SlowFirstPicture, ::testing::Values("IMG_0001.JPG", "broken.jpg"),
                         [](const auto& info) { return info.index == 0 ? "Picture" : "PictureThatCannotBeShown"; });

// Closing the panel must give up the preview at once, although the load itself is still held. The
// panel is then opened again on notes.txt, so a late picture would have a visible panel to appear
// in by mistake.
TEST_F(SlowPreviews, APreviewStillLoadingWhenThePanelClosesIsNeverShown) {
    for (const char* close : {"ButtonCANCELCHANGE", "ButtonCONFIRMCHANGE"}) {
        SCOPED_TRACE(close);
        PreviewShows shows(*this);
        loads->hold(pics + "/IMG_0001.JPG");
        clickFile("notes.txt");
        // Brings CONFIRM on show, so that one preparation serves both ways of closing the panel.
        pressKey(Qt::Key_Return);  // the name as it is: CONFIRM shows
        clickFileAndGoOn("IMG_0001.JPG");
        loads->waitUntilBegun(pics + "/IMG_0001.JPG");
        click(close);
        // Tells that the window no longer waits for the picture, while the loader still does.
        EXPECT_FALSE(form().previewPending());
        clickFile("notes.txt");  // the panel again, on a file without a preview
        loads->release();
        // The loader works in order: once the next preview is in, the held
        // one has come and gone.
        clickFile("IMG_0002.JPG");

        EXPECT_EQ(shows.files, std::vector<std::string>{pics + "/IMG_0002.JPG"});
        EXPECT_TRUE(dialogs.shown.empty());
        EXPECT_EQ(text("Edit3").toStdString(), pics + "/IMG_0002.JPG");
    }
}

// FILE HEADER, AMEND HEADER or a change of directory while a picture loads:
// the picture, once loaded, is not shown, and the focus stays where the
// step put it.
struct LeaveCase {
    const char* what;
    Steps leave;
    // The control that must still have the focus after the late picture has arrived.
    const char* focus;
};
void PrintTo(const LeaveCase& c, std::ostream* out) { *out << c.what; }

class PreviewLeft : public SlowPreviews, public ::testing::WithParamInterface<LeaveCase> {};

// The order makes the picture late for certain: the load has begun, the user goes elsewhere, and
// only then may it end. The recorder also catches a preview that appeared and was hidden again
// before the last checks.
TEST_P(PreviewLeft, NeverAppearsAndNeverTakesTheFocus) {
    PreviewShows shows(*this);
    loads->hold(pics + "/IMG_0001.JPG");
    clickFileAndGoOn("IMG_0001.JPG");
    loads->waitUntilBegun(pics + "/IMG_0001.JPG");
    GetParam().leave(*this);
    loads->release();
    loads->waitUntilEnded(pics + "/IMG_0001.JPG");
    QTest::qWait(50);  // the loaded picture's way back to the window

    EXPECT_TRUE(shows.files.empty());
    EXPECT_FALSE(shown("Image3"));
    EXPECT_FALSE(form().previewPending());
    EXPECT_EQ(focusName(), GetParam().focus);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreviewLeft,
    ::testing::Values(LeaveCase{"FileHeader", [](FormTest& t) { t.click("ButtonFILEHEADER"); }, "MaskEdit1"},
                      LeaveCase{"AmendHeader", [](FormTest& t) { t.click("ButtonAMENDHEADER"); }, "MaskEdit3"},
                      LeaveCase{"DirectoryChange",
                                [](FormTest& t) {
                                    // Gives the list the focus beforehand, so the row knows where
                                    // it must stay after the change.
                                    t.control("DirectoryListBox1")->setFocus();
                                    t.openDirectory(t.volumeA());
                                },
                                "DirectoryListBox1"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- Names that are not UTF-8 ----------------------------------------------------

class NonUtf8Names : public FormTest {
protected:
    void SetUp() override {
        // A hex escape runs on as long as hex digits follow; the dot ends it here, and "_" does in
        // the test for the change panel.
        makeFiles(dir, {"caf\xE9.txt"});
        openForm(dir);
    }
    const std::string dir = volumeA() + "/bytes";
};

TEST_F(NonUtf8Names, HeaderKeepsTheBytes) {
    CommitHeader(*this);
    click("ButtonSTARTRENAME");
    EXPECT_EQ(entriesIn(dir), std::set<std::string>{"May01_caf\xE9.txt"});
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(NonUtf8Names, AmendKeepsTheBytes) {
    OpenAmend(*this);
    type("MaskEdit3", "caf");
    pressKey(Qt::Key_Return);
    // The replacement is valid UTF-8 while the rest of the name is not: "caf" turns into "th" and
    // the two bytes C3 A9, and the old byte E9 stays behind them. The result mixes both and must
    // not be re-encoded.
    type("MaskEdit4", QString::fromUtf8("th\xC3\xA9"));
    pressKey(Qt::Key_Return);
    click("ButtonSTARTAMENDHEAD");
    EXPECT_EQ(entriesIn(dir), std::set<std::string>{"th\xC3\xA9\xE9.txt"});
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(NonUtf8Names, ChangeKeepsTheBytesTheUserLeftInTheField) {
    clickFile("caf\xE9.txt");
    // The field can only show the replacement character U+FFFD for the odd byte, so what is on
    // screen is not the real name.
    EXPECT_EQ(text("Edit3"), QString::fromStdString(dir) + QString::fromUtf16(u"/caf\uFFFD.txt"));
    // Ends the selection of the whole path; with it the first Backspace would delete everything.
    pressKey(Qt::Key_End);
    for (int i = 0; i < 4; ++i) pressKey(Qt::Key_Backspace);  // ".txt"
    type("MaskEdit2", "_2");
    // The field now ends in "caf", the replacement character and "_2". Committing adds the old
    // extension, and the rename has to put the byte E9 back where the placeholder stands.
    pressKey(Qt::Key_Return);
    click("ButtonCONFIRMCHANGE");
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(entriesIn(dir), std::set<std::string>{"caf\xE9_2.txt"});
}

// ---- Directories that cannot be opened --------------------------------------------

ShownDialog CannotOpen(const std::string& dir, int error) {
    return ErrorReport(ui::ErrorReportText(texts::CannotBeOpened(dir, error)));
}

// Which file system call fails, and with which error. Entering and reading a directory are
// separate calls, and either can be the one that goes wrong.
struct DirectoryFault {
    const char* what;
    test::FaultyFileSystem::Call call;
    int error;
};
void PrintTo(const DirectoryFault& c, std::ostream* out) { *out << c.what; }

class UnopenableDirectory : public FormTest, public ::testing::WithParamInterface<DirectoryFault> {};

// The window first moves to pics, so that there is a directory to stay on, and then tries the
// faulty one. List, fields, buttons and the process's own directory must all agree on pics
// afterwards.
TEST_P(UnopenableDirectory, IsReportedAndTheWindowStaysOnTheDirectoryItHad) {
    const std::string pics = volumeA() + "/pics", locked = pics + "/locked";
    makeFiles(pics, {"IMG_0001.JPG"});
    makeFiles(locked, {"a.jpg", "b.jpg"});
    test::FaultyFileSystem fs;
    // The fault is tied to paths with "/locked" in them, so going to pics works as usual.
    fs.fail(GetParam().call, "/locked", GetParam().error);
    openForm(volumeA(), nullptr, &fs);
    openDirectory(pics);
    const QString statusBefore = status();
    openDirectory(locked);

    EXPECT_EQ(dialogs.shown, std::vector{CannotOpen(locked, GetParam().error)});
    EXPECT_EQ(listedDirectory(), pics);
    // Wherever the attempt failed, the process must not be left in the faulty directory, where
    // relative paths would mean other files than those listed.
    EXPECT_EQ(currentDirectory(), pics);
    EXPECT_EQ(text("Edit1").toStdString(), pics);
    // The one picture; the subdirectory "locked" is not counted as a file.
    EXPECT_EQ(text("Edit2"), "1");
    EXPECT_EQ(listedFiles(), std::vector<QString>{"IMG_0001.JPG"});
    EXPECT_TRUE(shown("ButtonFILEHEADER"));
    EXPECT_TRUE(shown("ButtonAMENDHEADER"));
    EXPECT_EQ(status(), statusBefore);  // the report is no activation
}

// EACCES is refused permission and EIO a failing device. Reading is tested with both, since the
// window must not stay put for one kind of error alone.
INSTANTIATE_TEST_SUITE_P(
    Table, UnopenableDirectory,
    ::testing::Values(DirectoryFault{"CannotBeEntered", test::FaultyFileSystem::Call::ChangeDirectory, EACCES},
                      DirectoryFault{"CannotBeRead", test::FaultyFileSystem::Call::ListDirectory, EACCES},
                      DirectoryFault{"CardPulledOut", test::FaultyFileSystem::Call::ListDirectory, EIO}),
    [](const auto& info) { return std::string(info.param.what); });

// For a directory whose contents are unknown: with no names listed a batch would have nothing to
// work on, so neither button may show.
void ExpectNoBatchOffered(FormTest& t) {
    EXPECT_TRUE(t.listedFiles().empty());
    EXPECT_FALSE(t.shown("ButtonFILEHEADER"));
    EXPECT_FALSE(t.shown("ButtonAMENDHEADER"));
}

// Here there is nothing to fall back to, as the directory asked for is the one the window is on.
// So the list is emptied and the count goes to 0, instead of keeping the names of files that are
// gone.
TEST_F(FormTest, AListedDirectoryThatVanishedIsReportedWhenOpenedAgain) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG"});
    openForm(volumeA());
    openDirectory(pics);
    std::filesystem::remove_all(pics);
    openDirectory(pics);

    EXPECT_EQ(dialogs.shown, std::vector{CannotOpen(pics, ENOENT)});
    ExpectNoBatchOffered(*this);
    EXPECT_EQ(text("Edit2"), "0");
}

// The folder disappears after it was listed, so the window still has names to work through and the
// user can start the run.
TEST_F(FormTest, AHeaderRunInADirectoryThatVanishedEndsWithTheReportAndNoDone) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG"});
    openForm(pics);
    std::filesystem::remove_all(pics);
    CommitHeader(*this);
    click("ButtonSTARTRENAME");

    // Must stop the test when it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE(dialogs.shown.empty());
    // Only the last dialog is fixed: reports about single files may come before it.
    EXPECT_EQ(dialogs.shown.back(), CannotOpen(pics, ENOENT));
    ExpectNoBatchOffered(*this);
    EXPECT_EQ(status(), texts::Status(texts::kHeaderStopped));
}

TEST_F(FormTest, AnAmendRunInADirectoryThatVanishedReportsItOnce) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"May01_IMG_0001.JPG"});
    openForm(pics);
    // The words are committed while the folder still stands; it is removed just before the run.
    ReplaceByJun02(*this);
    std::filesystem::remove_all(pics);
    click("ButtonSTARTAMENDHEAD");

    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back(), CannotOpen(pics, ENOENT));
    // Both the run and the re-read after it meet the missing folder, and the user must hear of it
    // once.
    EXPECT_EQ(std::count(dialogs.shown.begin(), dialogs.shown.end(), dialogs.shown.back()), 1);
    ExpectNoBatchOffered(*this);
    EXPECT_EQ(status(), texts::Status(texts::kReplaceStopped));
}

// A subdirectory that cannot be opened leaves the window on its folder,
// which is read afresh: the directory list shows the folder's subdirectories
// as they are now, not as they were at the last read.
TEST_F(FormTest, AFolderThatCannotBeOpenedListsTheSubdirectoriesOfTheFolderAsTheyAreNow) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG"});
    for (const char* sub : {"/locked", "/old"}) std::filesystem::create_directory(pics + sub);
    static test::FaultyFileSystem fs;  // outlives the window's jobs
    openForm(pics, nullptr, &fs);
    // Done behind the window's back, so its list is out of date at the moment of the failing open.
    std::filesystem::remove(pics + "/old");
    std::filesystem::create_directory(pics + "/new");
    fs.fail(test::FaultyFileSystem::Call::ListDirectory, "/locked", EACCES);
    openDirectory(pics + "/locked");

    EXPECT_EQ(dialogs.shown, std::vector{CannotOpen(pics + "/locked", EACCES)});
    EXPECT_EQ(listedDirectory(), pics);
    std::set<std::string> subdirectories;
    const auto* list = control<ui::DirectoryList>("DirectoryListBox1");
    // The list also shows the way down to the folder. The slash at the end of the prefix leaves
    // out those rows and pics itself, so the subdirectories remain.
    for (int row = 0; row < list->count(); ++row)
        if (list->entryPath(row).starts_with(pics + "/")) subdirectories.insert(list->entryPath(row));
    // "new" has come and "old" has gone, which proves the fresh read. "locked" stays listed, as it
    // is still there even though it cannot be read.
    EXPECT_EQ(subdirectories, (std::set<std::string>{pics + "/locked", pics + "/new"}));
}

// The renames go through, then the directory can no longer be read: the
// run is not done, and the directory is reported.
struct RereadCase {
    const char* what;
    Steps run;
    std::set<std::string> after;
    std::string_view status;
};
void PrintTo(const RereadCase& c, std::ostream* out) { *out << c.what; }

class FailedReread : public FormTest, public ::testing::WithParamInterface<RereadCase> {};

// Separates two results that are easily confused: the files do have their new names, while the
// folder can no longer be listed.
TEST_P(FailedReread, IsReportedAndTheRunIsNotDone) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"May01_IMG_0001.JPG"});
    test::FaultyFileSystem fs;
    openForm(pics, nullptr, &fs);
    // Set after openForm, so the first listing succeeds and the one that follows the renames is
    // the one to fail.
    fs.inject({.call = test::FaultyFileSystem::Call::ListDirectory, .match = "/pics", .error = EIO});
    GetParam().run(*this);

    EXPECT_EQ(entriesIn(pics), GetParam().after);
    EXPECT_EQ(dialogs.shown, std::vector{CannotOpen(pics, EIO)});
    EXPECT_EQ(status(), texts::Status(GetParam().status));
    ExpectNoBatchOffered(*this);
}

// The single rename ends with its done text although the re-read failed, while the two batches end
// as stopped. In the first row the header goes in front of a name that already begins with it,
// hence "May01_May01_IMG_0001.JPG".
INSTANTIATE_TEST_SUITE_P(Table, FailedReread,
                         ::testing::Values(RereadCase{"HeaderRun",
                                                      [](FormTest& t) {
                                                          CommitHeader(t);
                                                          t.click("ButtonSTARTRENAME");
                                                      },
                                                      {"May01_May01_IMG_0001.JPG"},
                                                      texts::kHeaderStopped},
                                           RereadCase{"AmendRun",
                                                      [](FormTest& t) {
                                                          ReplaceByJun02(t);
                                                          t.click("ButtonSTARTAMENDHEAD");
                                                      },
                                                      {"Jun02_IMG_0001.JPG"},
                                                      texts::kReplaceStopped},
                                           RereadCase{"SingleRename",
                                                      [](FormTest& t) {
                                                          t.clickFile("May01_IMG_0001.JPG");
                                                          t.type("MaskEdit2", "beach");
                                                          t.pressKey(Qt::Key_Return);
                                                          t.click("ButtonCONFIRMCHANGE");
                                                      },
                                                      {"beach.JPG"},
                                                      texts::kRenameDone}),
                         [](const auto& info) { return std::string(info.param.what); });

// Each operation reads the directory once: a directory change for its files
// and sub-directories together, a run or a rename once after renaming.
struct ReadCase {
    const char* what;
    Steps run;
};
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.what; }

class DirectoryReads : public FormTest, public ::testing::WithParamInterface<ReadCase> {};

// Counts the listings around that one Enter, so the reads of the preparation, such as the one at
// opening, don't matter. A second read would cost the user time on a slow card.
TEST_P(DirectoryReads, AreOnePerOperation) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"});
    makeFiles(pics + "/sub", {"a.jpg"});
    test::FaultyFileSystem fs;
    openForm(pics, nullptr, &fs);
    GetParam().run(*this);  // all but the last step of the operation
    // Taken as late as possible; the difference and not the total is checked.
    const int before = fs.calls(test::FaultyFileSystem::Call::ListDirectory);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(fs.calls(test::FaultyFileSystem::Call::ListDirectory) - before, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, DirectoryReads,
                         ::testing::Values(ReadCase{"DirectoryChange",
                                                    [](FormTest& t) {
                                                        t.control("DirectoryListBox1")->setFocus();
                                                        // End goes to the last row, which is "sub", the
                                                        // folder's only subdirectory; Enter then opens it.
                                                        QTest::keyClick(t.control("DirectoryListBox1"), Qt::Key_End);
                                                    }},
                                           ReadCase{"HeaderRun",
                                                    [](FormTest& t) {
                                                        CommitHeader(t);
                                                        // Enter presses the focused button. Setting the
                                                        // focus here keeps the row independent of where the
                                                        // commit left it.
                                                        t.control("ButtonSTARTRENAME")->setFocus();
                                                    }},
                                           ReadCase{"AmendRun",
                                                    [](FormTest& t) {
                                                        ReplaceByJun02(t);
                                                        t.control("ButtonSTARTAMENDHEAD")->setFocus();
                                                    }},
                                           ReadCase{"SingleRename",
                                                    [](FormTest& t) {
                                                        t.clickFile("May01_IMG_0001.JPG");
                                                        t.type("MaskEdit2", "beach");
                                                        t.pressKey(Qt::Key_Return);
                                                        t.control("ButtonCONFIRMCHANGE")->setFocus();
                                                    }}),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- Failures that every file shares ---------------------------------------------

TEST_F(FormTest, AHeaderIntoAMissingFolderStopsAfterOneDialog) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"});
    openForm(pics);
    OpenHeader(*this);
    type("MaskEdit1", "nosuch/");
    pressKey(Qt::Key_Return);
    click("ButtonSTARTRENAME");

    EXPECT_EQ(dialogs.shown, std::vector{Message("IMG_0001.JPG cannot be renamed")});
    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}));
    EXPECT_EQ(status(), texts::Status(texts::kHeaderStopped));
    EXPECT_TRUE(shown("ButtonFILEHEADER"));  // the listing was read again: batches stay offered
}

// A write-protected camera card: a FAT image with 50 pictures, mounted
// read-only through fusefat. Shared by the suite; nothing can change it.
class ReadOnlyCard : public FormTest {
protected:
    static void SetUpTestSuite() {
        const std::string parent = (TemporaryRoot() / "read-only-card").string();
        // Clears what an earlier run may have left, so the mount point starts out empty.
        std::filesystem::remove_all(parent);
        std::filesystem::create_directories(parent);
        card = std::make_unique<test::MountedVolume>(test::VolumeKind::Fat, parent, 40);
        // Nothing can be reported per test from here; SetUp looks at the card again and skips or
        // fails.
        if (!card->mounted()) return;
        // The numbers 1001 to 1050 have the same length, so the order by name is the order by
        // number and the first file is IMG_1001.JPG, the one the dialogs must name. The contents
        // are plain digits, which is enough for renaming.
        for (int i = 1; i <= 50; ++i) std::ofstream(card->path() + "/IMG_" + std::to_string(1000 + i) + ".JPG") << i;
        // Must come after the files are written.
        card->remountReadOnly();
        mountPoint = card->path();
    }
    static void TearDownTestSuite() { card.reset(); }
    void SetUp() override {
        // Two different outcomes: a system that cannot mount such a volume skips the tests, while
        // a mount that was possible but failed is an error. Either way the test's body does not
        // run.
        if (!card->unavailable().empty()) GTEST_SKIP() << card->unavailable();
        ASSERT_TRUE(card->mounted()) << card->problem();
        openForm(mountPoint);
    }
    // Static, because SetUpTestSuite has no test object to store it in, and inline, so that no
    // definition outside the class is needed.
    static inline std::unique_ptr<test::MountedVolume> card;
    static inline std::string mountPoint;
};

TEST_F(ReadOnlyCard, HeaderRunStopsAfterOneDialogAndRenamesNothing) {
    const std::set<std::string> before = entriesIn(mountPoint);
    // An empty folder would also be unchanged after the run; this makes sure that there was
    // something to rename.
    ASSERT_EQ(before.size(), 50u);
    CommitHeader(*this);
    click("ButtonSTARTRENAME");

    EXPECT_EQ(dialogs.shown, std::vector{Message("IMG_1001.JPG cannot be renamed")});
    EXPECT_EQ(entriesIn(mountPoint), before);
    EXPECT_EQ(status(), texts::Status(texts::kHeaderStopped));
}

// "IMG" stands in all the names, so the words are accepted and the failure comes from the renames
// themselves. The single dialog shows that the amend run stops at a shared failure as the header
// run does.
TEST_F(ReadOnlyCard, AmendRunStopsAfterOneDialogAndRenamesNothing) {
    const std::set<std::string> before = entriesIn(mountPoint);
    RunAmend(*this, "IMG", "PIC");

    EXPECT_EQ(dialogs.shown, std::vector{Message("IMG_1001.JPG cannot be renamed")});
    EXPECT_EQ(entriesIn(mountPoint), before);
    EXPECT_EQ(status(), texts::Status(texts::kReplaceStopped));
}

// ---- Keyboard ----------------------------------------------------------------------

TEST_F(ChangePanel, EnterThenEnterAgainRenames) {
    ClickPicture(*this);
    type("MaskEdit2", "beach");
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"IMG_0002.JPG", "beach.JPG"}));
    EXPECT_EQ(status(), texts::Status(texts::kRenameDone));
}

// Answers the next `count` message boxes with Enter, as the user does, each
// once it is up.
void AnswerBoxesWithEnter(int count) {
    if (count == 0) return;
    QTimer::singleShot(0, [count] {
        // Null both when nothing modal is up and when something other than a message box is, so
        // the key never goes to the wrong window.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return AnswerBoxesWithEnter(count);  // not up yet
        QTest::keyClick(box, Qt::Key_Return);
        // Asks for the next box through a new timer, since this one may still be closing.
        AnswerBoxesWithEnter(count - 1);
    });
}

// Enter in the field, Enter on each dialog that comes, Enter again: the
// file is renamed, with the real dialogs and the window's activation after
// them.
struct EnterEnterCase {
    const char* what;
    const char* typed;
    int dialogs;
    const char* renamedTo;
};
void PrintTo(const EnterEnterCase& c, std::ostream* out) { *out << c.what; }

class EnterEnterAfterDialogs : public FormTest, public ::testing::WithParamInterface<EnterEnterCase> {};

// Uses real message boxes, which take the focus from the window and give it back. That return must
// leave the focus on CONFIRM: if it fell back to the name field, the second Enter would commit the
// name again and rename nothing.
TEST_P(EnterEnterAfterDialogs, Renames) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG"});
    ui::ModalDialogs real;
    openForm(pics, &real);
    clickFile("IMG_0001.JPG");
    type("MaskEdit2", GetParam().typed);
    // Armed before Enter, which blocks while the boxes are up.
    AnswerBoxesWithEnter(GetParam().dialogs);
    pressKey(Qt::Key_Return);
    // The window manager gives the window back its focus once the dialog has gone.
    if (!form().isActiveWindow()) form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    EXPECT_EQ(focusName(), "ButtonCONFIRMCHANGE");
    pressKey(Qt::Key_Return);

    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{GetParam().renamedTo, "IMG_0002.JPG"}));
    EXPECT_EQ(status(), texts::Status(texts::kRenameDone));
}

// The number is one box for each character dropped, or one for a new extension. "beach ." loses
// its dot and then the space, so it takes 2; "beach.png" has nothing to drop and keeps its own
// extension.
INSTANTIATE_TEST_SUITE_P(Table, EnterEnterAfterDialogs,
                         ::testing::Values(EnterEnterCase{"TrailingDot", "beach.", 1, "beach.JPG"},
                                           EnterEnterCase{"TrailingSpace", "beach ", 1, "beach.JPG"},
                                           EnterEnterCase{"NewExtension", "beach.png", 1, "beach.png"},
                                           EnterEnterCase{"DotThenSpace", "beach .", 2, "beach.JPG"}),
                         [](const auto& info) { return std::string(info.param.what); });

// The same two keys as in the change panel: the first Enter has already been pressed in
// ReplaceByJun02, and the second presses the focused START.
TEST_F(FormTest, AmendEnterThenEnterAgainRenames) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"});
    openForm(pics);
    ReplaceByJun02(*this);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(entriesIn(pics), (std::set<std::string>{"Jun02_IMG_0001.JPG", "Jun02_IMG_0002.JPG"}));
    EXPECT_EQ(status(), texts::Status(texts::kReplaceDone));
}

// Esc presses the CANCEL of the panel on top, after the field being left
// has been committed, as a click on CANCEL does.
struct EscapeCase {
    const char* what;
    Steps open;
    std::vector<const char*> closed;  // controls Esc hides
    std::vector<const char*> left;    // controls that stay visible
    std::string_view status;
};
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.what; }

class EscapeKey : public FormTest, public ::testing::WithParamInterface<EscapeCase> {};

// A single Esc closes a single thing. Whatever it commits on the way, the file must keep its name.
TEST_P(EscapeKey, CancelsWhatIsOnTop) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"May01_IMG_0001.JPG"});
    openForm(pics);
    GetParam().open(*this);
    pressKey(Qt::Key_Escape);
    for (const char* name : GetParam().closed) EXPECT_FALSE(shown(name)) << name;
    for (const char* name : GetParam().left) EXPECT_TRUE(shown(name)) << name;
    EXPECT_EQ(status(), texts::Status(GetParam().status));
    EXPECT_EQ(entriesIn(pics), std::set<std::string>{"May01_IMG_0001.JPG"});
}

// The rows with two things open show the order: the amend panel goes before the change panel, and
// the note opened by F1 goes before the amend panel. Closing the note leaves the status text
// alone, while cancelling a panel empties it.
INSTANTIATE_TEST_SUITE_P(Table, EscapeKey,
                         ::testing::Values(EscapeCase{"HeaderPanel",
                                                      [](FormTest& t) {
                                                          OpenHeader(t);
                                                          t.type("MaskEdit1", "H");
                                                      },
                                                      {"MaskEdit1", "ButtonCANCELHEADER", "ButtonSTARTRENAME"},
                                                      {"ButtonFILEHEADER"},
                                                      ""},
                                           EscapeCase{"ChangePanelWithATypedName",
                                                      [](FormTest& t) {
                                                          t.clickFile("May01_IMG_0001.JPG");
                                                          t.type("MaskEdit2", "beach");
                                                      },
                                                      {"GroupBox2"},
                                                      {},
                                                      ""},
                                           EscapeCase{"AmendPanelOverTheChangePanel",
                                                      [](FormTest& t) {
                                                          t.clickFile("May01_IMG_0001.JPG");
                                                          ReplaceByJun02(t);
                                                      },
                                                      {"GroupBox3"},
                                                      {"GroupBox2", "ButtonAMENDHEADER"},
                                                      ""},
                                           EscapeCase{"NoteOpenedByF1OverTheAmendPanel",
                                                      [](FormTest& t) {
                                                          OpenAmend(t);
                                                          t.pressKey(Qt::Key_F1);
                                                          // An ASSERT in a lambda leaves the lambda and not
                                                          // the test, so the test goes on to its checks even
                                                          // when this fails.
                                                          ASSERT_TRUE(t.shown("GroupBox4"));
                                                      },
                                                      {"GroupBox4"},
                                                      {"GroupBox3"},
                                                      texts::kOpening}),
                         [](const auto& info) { return std::string(info.param.what); });

// With CANCEL pressed by the mouse the field loses the focus by itself; with Esc the cursor is
// still in it, so the commit has to be made on purpose before the panel closes.
TEST_F(FormTest, EscapeInTheHeaderFieldCommitsItBeforeTheCancel) {
    makeFiles(volumeA() + "/pics", {"a.jpg"});
    openForm(volumeA() + "/pics");
    OpenHeader(*this);
    type("MaskEdit1", "H");
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(headerPanel().header(), "H");
    EXPECT_EQ(status(), "");
}

// ---- Progress of long batches ------------------------------------------------------

// Records the texts the status line paints, on the window's thread.
class PaintedTexts : public QObject {
public:
    explicit PaintedTexts(ui::StatusLine& line) : line_(line) { line.installEventFilter(this); }
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Reads the text when the paint is about to happen, as an event filter runs before the
        // control handles the event. A repaint with the same text adds another entry.
        if (watched == &line_ && event->type() == QEvent::Paint) texts.push_back(line_.text());
        return false;
    }

private:
    ui::StatusLine& line_;
};

TEST_F(FormTest, ALongBatchShowsItsProgressThenTheFinalText) {
    const std::string pics = volumeA() + "/pics";
    std::vector<std::string> names;
    for (int i = 1; i <= 30; ++i) names.push_back("IMG_" + std::to_string(1000 + i) + ".txt");
    makeFiles(pics, names);
    // Each rename takes at least 30 ms: the run lasts longer than a second.
    test::FaultyFileSystem slow;
    // 30 renames of at least 30 ms take 900 ms or more, well past the half second for which
    // progress stays quiet.
    slow.inject({.call = test::FaultyFileSystem::Call::RenameNoReplace,
                 .match = "",
                 .error = 0,  // the rename itself goes through
                 .before = [] { std::this_thread::sleep_for(30ms); }});
    openForm(pics, nullptr, &slow);
    // After openForm, as the status line must exist, and before the run whose texts it collects.
    PaintedTexts painted(*control<ui::StatusLine>("StatusBar1"));
    CommitHeader(*this);
    click("ButtonSTARTRENAME");

    // Turns painted texts back into numbers by comparing each with the 31 possible progress texts.
    // Other texts, such as the prompts before the run and the result after it, match none and drop
    // out.
    std::vector<std::size_t> counts;
    for (const QString& text : painted.texts)
        for (std::size_t done = 0; done <= 30; ++done)
            if (text == texts::Renaming(done, 30)) counts.push_back(done);
    ASSERT_FALSE(counts.empty()) << "no progress shown during the run";
    // The counts may repeat through repaints and may skip values, but must never go back.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(status(), texts::Status(texts::kHeaderDone));
}

// ---- While a batch runs ------------------------------------------------------------

// "a.txt" cannot take the header: "H_a.txt" is there already. Its dialog
// comes up while the batch waits, the window's own thread free.
class DuringABatch : public FormTest {
protected:
    void SetUp() override {
        makeFiles(dir, {"a.txt", "b.txt", "c.txt", "H_a.txt"});
        openForm(dir);
        OpenHeader(*this);
        type("MaskEdit1", "H_");
        pressKey(Qt::Key_Return);
    }
    // Runs the batch; `meanwhile` runs while the first dialog is up.
    void runWhileTheDialogIsUp(const Steps& meanwhile) {
        // The flag lives in the closure: exchange gives its old value, so the first dialog runs
        // the actions and later ones return at once. Capturing by reference works because click
        // below does not return before the batch has ended.
        dialogs.whileShown = [&, done = false](const ShownDialog&) mutable {
            if (std::exchange(done, true)) return;
            // Without a running batch the actions would test an idle window. On failure it leaves
            // the callback, and the batch then goes on undisturbed.
            ASSERT_TRUE(form().jobRunning());
            meanwhile(*this);
        };
        click("ButtonSTARTRENAME");
    }
    const std::string dir = volumeA() + "/files";
};

// The clicks and keys must be dropped, not kept: the later checks would catch a panel, a file
// chosen or a directory changed after the batch had ended.
TEST_F(DuringABatch, ClicksAndKeysDoNothingThenOrAfterwards) {
    runWhileTheDialogIsUp([](FormTest& t) {
        auto* list = t.control<ui::FileList>("FileListBox1");
        // Sent straight through QTest, since the fixture's own helpers wait for the job to end,
        // and the batch cannot end before this callback returns. The click aims at the centre of
        // the list's second row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        QTest::mouseClick(t.control("ButtonAMENDHEADER"), Qt::LeftButton);
        QTest::keyClick(t.control("DirectoryListBox1"), Qt::Key_F1);
        QTest::keyClick(t.control("DirectoryListBox1"), Qt::Key_Up);
    });

    EXPECT_EQ(dialogs.shown, std::vector{Message("a.txt cannot be renamed")});
    // The three other files got the header, so the batch went on after the failure. "H_a.txt" was
    // a listed file as well and became "H_H_a.txt".
    EXPECT_EQ(entriesIn(dir), (std::set<std::string>{"a.txt", "H_b.txt", "H_c.txt", "H_H_a.txt"}));
    EXPECT_EQ(status(), texts::Status(texts::kHeaderDone));
    for (const char* name : {"GroupBox2", "GroupBox3", "GroupBox4"}) EXPECT_FALSE(shown(name)) << name;
    EXPECT_EQ(listedDirectory(), dir);
    EXPECT_EQ(control<ui::FileList>("FileListBox1")->selectedPath(), "");
    // Afterwards the window answers again.
    clickFile("H_b.txt");
    EXPECT_TRUE(shown("GroupBox2"));
}

// Esc, END and the window's close button stop the batch after the file in
// hand; END and the close button then end the program.
struct StopCase {
    const char* what;
    Steps stop;
    int quitRequests;
};
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.what; }

class StoppingABatch : public DuringABatch, public ::testing::WithParamInterface<StopCase> {};

// The file in hand is "a.txt", whose rename had already failed, so stopping there leaves all four
// names as they were. A batch that ignored the stop would have renamed the others.
TEST_P(StoppingABatch, FinishesTheFileInHandAndRenamesNoMore) {
    runWhileTheDialogIsUp(GetParam().stop);

    EXPECT_EQ(dialogs.shown, std::vector{Message("a.txt cannot be renamed")});
    EXPECT_EQ(entriesIn(dir), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "H_a.txt"}));
    EXPECT_EQ(status(), texts::Status(texts::kHeaderStopped));
    // Esc stops the batch and nothing else, so its row expects 0; the other two expect 1.
    EXPECT_EQ(quitRequests, GetParam().quitRequests);
    EXPECT_TRUE(shown("ButtonFILEHEADER"));
}

// The actions go through QTest or the window directly, for the same reason as in the test above:
// the batch is waiting for the callback to return.
INSTANTIATE_TEST_SUITE_P(
    Table, StoppingABatch,
    ::testing::Values(StopCase{"Escape", [](FormTest& t) { QTest::keyClick(&t.form(), Qt::Key_Escape); }, 0},
                      StopCase{"End", [](FormTest& t) { QTest::mouseClick(t.control("ButtonEXIT"), Qt::LeftButton); },
                               1},
                      StopCase{"CloseButton", [](FormTest& t) { t.form().close(); }, 1}),
    [](const auto& info) { return std::string(info.param.what); });

// Drives the progress object with a clock set by hand, so the limits are tested to the millisecond
// without waiting.
TEST_F(FormTest, ProgressWaitsHalfASecondThenShowsTheCountAtMostTenTimesASecond) {
    ui::StatusLine line(nullptr);
    // The starting value is arbitrary, as differences are what count; the clock lambda reads it by
    // reference and sees each new time.
    std::chrono::milliseconds now{1000};
    ui::StatusProgress progress(
        [&](std::size_t done, std::size_t total) { line.setStatus(texts::Renaming(done, total)); },
        [&] { return now; });
    line.setStatus("before");
    // Time since the start and the text expected then. The call in row i reports i + 1 files, so
    // the third call at 500 ms shows 3. The fourth comes 99 ms after that and is held back, and
    // the fifth, 100 ms after it, shows 5 without 4 ever having appeared.
    const std::vector<std::pair<int, QString>> steps = {
        {0, "before"},                     // the first file starts the clock
        {499, "before"},                   // still quiet
        {500, texts::Renaming(3, 20000)},  // half a second: shown
        {599, texts::Renaming(3, 20000)},  // less than a tenth since
        {600, texts::Renaming(5, 20000)},  // a tenth since
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        now = 1000ms + std::chrono::milliseconds(steps[i].first);
        progress.advanced(i + 1, 20000);
        EXPECT_EQ(line.text(), steps[i].second) << "at " << steps[i].first << " ms";
    }
}

// ---- The start-up read --------------------------------------------------------------

// The start directory's read waits in the volume, as on a card that answers
// slowly, and Esc drops it: the folder was never read, so no batch is offered
// on it.
TEST_F(FormTest, EscOnTheStartUpReadLeavesAFolderNeverReadThatOffersNoBatch) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG"});
    static test::FaultyFileSystem fs;  // the dropped read may end after the test
    std::promise<void> answers;
    // Owned jointly with the callback, which is stored in the static file system and can outlive
    // this test's variables.
    const auto inVolume = std::make_shared<std::promise<void>>();
    std::shared_future<void> reached = inVolume->get_future().share();
    // Once and no more: a second call would set the promise again, which throws. The callback
    // first tells that the read has arrived and then blocks until the test answers.
    fs.inject({.call = test::FaultyFileSystem::Call::ListDirectory,
               .match = pics,
               .times = 1,
               .before = [inVolume, letGo = answers.get_future().share()] {
                   inVolume->set_value();
                   letGo.wait();
               }});
    // Esc once the read is in the volume, as soon as the window takes keys.
    QTimer escape;
    // Polls instead of waiting, because it runs on the window's thread, which has to stay free to
    // take the key.
    QObject::connect(&escape, &QTimer::timeout, [&] {
        if (reached.wait_for(0s) != std::future_status::ready) return;
        // Before the key, so that Esc is sent a single time.
        escape.stop();
        QTest::keyClick(&form(), Qt::Key_Escape);
    });
    // Started ahead of openForm, since the read begins inside that call and Esc has to reach it
    // there.
    escape.start(10);
    openForm(pics, nullptr, &fs);

    EXPECT_EQ(status(), texts::Status(texts::kReadStopped));
    EXPECT_TRUE(listedFiles().empty());
    EXPECT_FALSE(shown("ButtonFILEHEADER"));
    EXPECT_FALSE(shown("ButtonAMENDHEADER"));
    // Lets the thread that is still in the read finish; by now its result must not matter to the
    // window.
    answers.set_value();
}

// ---- The start-up read and the volumes ------------------------------------------------

// The start directory on a volume that answers within the start's wait (a
// tenth of a second here) is read before the window shows: its first paint
// shows the files already.
TEST_F(FormTest, AStartUpReadWithinItsWaitIsInTheFirstPaint) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG"});
    static test::FaultyFileSystem fs;  // outlives the window's jobs
    fs.inject({.call = test::FaultyFileSystem::Call::ListDirectory, .match = pics, .times = 1, .before = [] {
                   std::this_thread::sleep_for(100ms);
               }});
    struct FirstPaint : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override {
            // A list view is painted through its viewport, so the widget that gets the Paint event
            // is a child of the list. For objects without a parent, or with another kind, the cast
            // gives null.
            auto* list = qobject_cast<ui::FileList*>(watched->parent());
            // Takes the number of rows at the first paint and ignores later ones, which would show
            // the files in any case.
            if (event->type() == QEvent::Paint && list != nullptr && !rows) rows = list->model()->rowCount();
            return false;
        }
        std::optional<int> rows;
    } firstPaint;
    // On the application and before the window exists, so the very first paint cannot be missed; a
    // filter on the list could be installed only after openForm.
    QApplication::instance()->installEventFilter(&firstPaint);
    openForm(pics, nullptr, &fs);
    QApplication::instance()->removeEventFilter(&firstPaint);
    // An empty optional is not equal to 2, so the test also fails if the list was never painted.
    EXPECT_EQ(firstPaint.rows, 2);
}

// The volumes are asked for again each time the drive chooser opens: a card
// put in after the start is offered.
TEST_F(FormTest, TheDriveChooserOffersACardPutInAfterTheStart) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics, {"IMG_0001.JPG"});
    const std::string card = (std::filesystem::path(volumeB()).parent_path() / "card").string();
    makeFiles(card, {"IMG_0002.JPG"});
    std::vector<ui::Volume> volumes = {{volumeA(), "CARD A"}, {volumeB(), {}}};
    std::mutex mutex;  // the volumes are asked for on the window's job thread
    // Returns a copy made under the lock, so the job thread never reads the vector while the test
    // adds to it.
    rediscoverVolumes = [&] {
        const std::scoped_lock lock(mutex);
        return volumes;
    };
    openForm(pics);
    auto* drives = control<ui::DriveChooser>("DriveComboBox1");
    ASSERT_EQ(drives->count(), 2);
    {
        // The lock ends before the popup opens; held any longer, it would block the very query the
        // test waits for.
        const std::scoped_lock lock(mutex);
        volumes.push_back({card, "NEW CARD"});
    }
    drives->showPopup();
    // The answer comes from another thread, so the event loop runs until the third entry is there,
    // for 5 seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return drives->count() == 3; }, 5000));
    drives->hidePopup();
    // Stops the test before an entry is read that may not exist.
    ASSERT_EQ(drives->count(), 3);
    EXPECT_TRUE(drives->itemText(2).contains("NEW CARD")) << drives->itemText(2).toStdString();
}

// ---- Long reads ----------------------------------------------------------------------

// Every status text the window shows while `act` runs.
std::vector<QString> StatusesWhile(FormTest& t, const std::function<void()>& act,
                                   const std::function<void(const QString&)>& seen = nullptr) {
    // Filled by a timer every 20 ms, so act has to run the event loop, as the fixture's click and
    // openDirectory do. A text that stands through several samples is entered once, and it is
    // entered again if it comes back after another.
    std::vector<QString> statuses;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const QString now = t.status();
        if (statuses.empty() || statuses.back() != now) statuses.push_back(now);
        // Called for each sample, also when the text has not changed, which lets a test react to
        // what is on the status line while act still runs.
        if (seen) seen(now);
    });
    sample.start(20);
    act();
    return statuses;
}

// A folder read that the volume holds: after half a second the status line
// counts the seconds it has taken. A batch that the volume holds as long is
// no read, and shows no such count.
TEST_F(FormTest, ALongFolderReadCountsItsSecondsAndALongBatchDoesNot) {
    const std::string pics = volumeA() + "/pics";
    makeFiles(pics + "/slow", {"IMG_0001.JPG"});
    makeFiles(pics, {"IMG_0002.JPG"});
    static test::FaultyFileSystem fs;  // outlives the window's jobs
    openForm(pics, nullptr, &fs);

    std::promise<void> answers;
    // The wait has a limit of 10 seconds, so if the count never appears the read ends by itself
    // and the comparison fails, instead of the test hanging.
    fs.inject({.call = test::FaultyFileSystem::Call::ListDirectory,
               .match = "/slow",
               .times = 1,
               .before = [letGo = answers.get_future().share()] { letGo.wait_for(10s); }});
    const auto counted = [&](const QString& now) {
        if (now == texts::Reading(1s)) answers.set_value();
    };
    std::vector<QString> counts;
    for (const QString& status : StatusesWhile(
             *this, [&] { openDirectory(pics + "/slow"); }, counted))
        if (status.startsWith("Reading")) counts.push_back(status);
    // The first text appears after half a second, when no full second has passed, hence 0; the
    // next one releases the read.
    EXPECT_EQ(counts, (std::vector<QString>{texts::Reading(0s), texts::Reading(1s)}));
    EXPECT_EQ(listedFiles(), std::vector<QString>{"IMG_0001.JPG"});

    // The batch is held for a full second in one rename, longer than the half second after which a
    // read would start to count.
    fs.inject(
        {.call = test::FaultyFileSystem::Call::RenameNoReplace, .match = "/IMG_0001.JPG", .times = 1, .before = [] {
             std::this_thread::sleep_for(1s);
         }});
    OpenHeader(*this);
    type("MaskEdit1", "H_");
    pressKey(Qt::Key_Return);
    for (const QString& status : StatusesWhile(*this, [&] { click("ButtonSTARTRENAME"); }))
        EXPECT_FALSE(status.startsWith("Reading")) << status.toStdString();
    EXPECT_EQ(listedFiles(), std::vector<QString>{"H_IMG_0001.JPG"});
}

// ---- Long paths ----------------------------------------------------------------------

// A start directory that cannot be read lists nothing, and no batch is
// offered on it.
struct StartCase {
    const char* what;
    std::function<std::string(FormTest&, test::FaultyFileSystem&)> prepare;  // gives the start directory
};
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.what; }

class UnreadableStart : public FormTest, public ::testing::WithParamInterface<StartCase> {};

// Opening on such a directory stays silent. A user must still not be offered a batch on files the
// window has never seen.
TEST_P(UnreadableStart, OffersNeitherBatch) {
    test::FaultyFileSystem fs;
    const std::string start = GetParam().prepare(*this, fs);
    openForm(start, nullptr, &fs);

    ExpectNoBatchOffered(*this);
    EXPECT_TRUE(dialogs.shown.empty());  // the first directory change tells of it
}

// One start directory that does not exist and one that does but fails when read: the window must
// treat the two alike.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableStart,
    ::testing::Values(StartCase{"Gone", [](FormTest& t, test::FaultyFileSystem&) { return t.volumeA() + "/gone"; }},
                      StartCase{"CardPulledOut",
                                [](FormTest& t, test::FaultyFileSystem& fs) {
                                    t.makeFiles(t.volumeA() + "/pics", {"IMG_0001.JPG"});
                                    fs.fail(test::FaultyFileSystem::Call::ListDirectory, "/pics", EIO);
                                    return t.volumeA() + "/pics";
                                }}),
    [](const auto& info) { return std::string(info.param.what); });

// Going back into the header field and committing it again offers START
// RENAME again, with the focus on it, whether the header changed or not.
TEST_F(FormTest, CommittingTheHeaderAgainFocusesStartRenameAgain) {
    makeFiles(volumeA() + "/pics", {"IMG_0001.JPG"});
    openForm(volumeA() + "/pics");
    CommitHeader(*this);
    ASSERT_EQ(focusName(), "ButtonSTARTRENAME");
    for (const char* more : {"", "x"}) {
        SCOPED_TRACE(more);
        // Set directly and not by a click, so the field gets the cursor back without anything else
        // happening.
        control("MaskEdit1")->setFocus();
        type("MaskEdit1", more);
        pressKey(Qt::Key_Return);
        EXPECT_EQ(focusName(), "ButtonSTARTRENAME");
        EXPECT_EQ(status(), texts::Status(texts::kPressStartRename));
    }
    // Compared with the field's own text, so it does not matter where in the field the "x" went.
    EXPECT_EQ(headerPanel().header(), text("MaskEdit1").toStdString());
}

// A message box shown while a batch runs takes the user's keys and clicks,
// though the window does not.
TEST_F(FormTest, AMessageDuringABatchTakesKeysAndClicks) {
    const std::string dir = volumeA() + "/files";
    makeFiles(dir, {"a.txt", "b.txt", "H_a.txt", "H_b.txt"});
    ui::ModalDialogs real;
    openForm(dir, &real);
    OpenHeader(*this);
    type("MaskEdit1", "H_");
    pressKey(Qt::Key_Return);
    // Each box is answered once, by a key for the first and a click on OK
    // for the second; a box still up a second later did not take them.
    int answered = 0, closedByForce = 0;
    QTimer answer;
    // Runs within each box's event loop, every 50 ms. It keeps the last text seen and the number
    // of ticks for that box in the closure.
    QObject::connect(&answer, &QTimer::timeout, [&, tries = 0, seen = QString()]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        // The boxes differ in the file they name, so a new text means a new box and the count
        // starts again.
        if (box->text() != seen) {
            seen = box->text();
            tries = 0;
        }
        if (tries == 0) {
            // Counts the answers and picks the kind of input at once: the first box gets the key,
            // the next one the click.
            if (answered++ == 0)
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::mouseClick(static_cast<QWidget*>(box->button(QMessageBox::Ok)), Qt::LeftButton);
        } else if (tries == 20) {
            // After 20 ticks of 50 ms, so one second, the box is closed by the program. The run
            // can then end and the test fails on this count instead of hanging.
            ++closedByForce;
            box->done(QMessageBox::Ok);
        }
        ++tries;
    });
    // Before the click, which does not return until the batch and its boxes are over.
    answer.start(50);
    click("ButtonSTARTRENAME");

    EXPECT_EQ(answered, 2);
    EXPECT_EQ(closedByForce, 0);
    EXPECT_EQ(status(), texts::Status(texts::kHeaderDone));
}

// The end of a path is what tells two files apart, so fields and list must cut at the front.
TEST_F(FormTest, LongPathsShowTheirEndWithTheWholePathAsToolTip) {
    const std::string dir = volumeA() + "/pictures_of_the_long_summer_holiday_by_the_sea_in_the_south";
    const std::string name = "Summer_holiday_by_the_sea_2024_IMG_0001.JPG";
    makeFiles(dir, {name});
    openForm(volumeA());
    openDirectory(dir);
    clickFile(name);

    for (const char* field : {"Edit1", "Edit3"}) {
        SCOPED_TRACE(field);
        const auto* edit = control<QLineEdit>(field);
        // The rest proves something only if the text really is too wide for the field, whatever
        // font is in use.
        ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
        EXPECT_EQ(edit->toolTip(), edit->text());
        EXPECT_EQ(edit->cursorPosition(), edit->text().size());  // the end is in sight
    }
    EXPECT_EQ(control("MaskEdit2")->toolTip().toStdString(), dir + "/" + name);

    // The list cuts a long name at its start and never scrolls sideways.
    auto* list = control<ui::FileList>("FileListBox1");
    // The dots replace the beginning of the name, so the number and the extension at its end stay
    // readable.
    EXPECT_EQ(list->textElideMode(), Qt::ElideLeft);
    // A maximum of 0 leaves the bar no range to move in.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    // The row itself must end within the visible part; if it were wider, the name would be cut off
    // at the edge instead of being shortened.
    EXPECT_LE(list->visualRect(list->model()->index(0, 0)).right(), list->viewport()->width());
}

}  // namespace
}  // namespace test
