// The three working panels on their own, driven step by step as the window
// drives them: the step each is in, and the controls that show in it.

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "tests/core/test_support.h"
#include "tests/ui/form_fixture.h"
#include "ui/panels/amend_panel.h"
#include "ui/panels/change_panel.h"
#include "ui/panels/header_panel.h"
#include "ui/platform/entry_field.h"
#include "ui/platform/push_button.h"

namespace ui {
namespace {

// A window holding controls made by name, and the names of those that show.
class Controls {
public:
    Controls() { window_.resize(400, 300); }

    // Qt's parent tree owns what is made here: a control hangs under the window, or under the
    // given parent, and goes with it. The reference returned is good only while this object lives.
    // The object name is what shown() reports, so a fixture must give each control a different
    // one.
    template <class Control>
    Control& make(const char* name, QWidget* parent = nullptr) {
        Control* control;
        // A push button takes a caption and a cursor besides its parent. The branch not taken is
        // dropped at compile time, so the other controls need no such constructor.
        if constexpr (std::is_same_v<Control, PushButton>)
            control = new PushButton(name, PushButton::Cursor::Hand, parent ? parent : &window_);
        else
            control = new Control(parent ? parent : &window_);
        control->setObjectName(name);
        return *control;
    }
    void show() { window_.show(); }
    // A control counts when neither it nor a parent below the window is hidden, so hiding a box
    // takes all its children out of the set. The result does not depend on the window itself being
    // on screen.
    std::set<std::string> shown() const {
        std::set<std::string> names;
        // The search goes through all levels, which brings in controls made inside a box. A
        // visible child without a name would add an empty string to the set.
        for (const QWidget* control : window_.findChildren<QWidget*>())
            if (control->isVisibleTo(&window_)) names.insert(control->objectName().toStdString());
        return names;
    }
    QWidget& window() { return window_; }

private:
    // Members are built in the order they are declared, and Qt aborts when a widget is created
    // without a QApplication. This one must therefore stay above window_.
    QApplication& application_ = test::Application();  // before any widget
    QWidget window_;
};

// One row of a table test: the steps run on a fresh panel, then its state and the exact set of
// visible controls are compared. A control too many fails the row just as a missing one does.
template <class Panel>
struct Case {
    const char* name;
    std::function<void(Panel&)> steps;
    typename Panel::State state;
    std::set<std::string> shown;
};

// ---- Header panel -----------------------------------------------------------

struct HeaderFixture {
    // The panel is built from references to the members above it, so they must be declared first.
    // They are also destroyed after it.
    Controls controls;
    EntryField& field = controls.make<EntryField>("field");
    core::SharedState shared;
    HeaderPanel panel{{.fileHeader = controls.make<PushButton>("fileHeader"),
                       .cancel = controls.make<PushButton>("cancel"),
                       .field = field,
                       .startRename = controls.make<PushButton>("start")},
                      shared,
                      nullptr};
};

using HeaderCase = Case<HeaderPanel>;
// GoogleTest finds this function by its parameter's type and prints the row's name with it.
// Without it a failure would show the row as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }
class HeaderPanelSteps : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderPanelSteps, EndInTheirStateWithItsControls) {
    HeaderFixture f;
    f.controls.show();
    GetParam().steps(f.panel);
    EXPECT_EQ(f.panel.state(), GetParam().state);
    EXPECT_EQ(f.controls.shown(), GetParam().shown);
}

// The last argument turns each row's name into the end of the test's name, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderPanelSteps,
    ::testing::Values(
        HeaderCase{"IdleAtFirst", [](HeaderPanel&) {}, HeaderPanel::State::Idle, {"fileHeader"}},
        HeaderCase{
            "EnteringWhenOpened", [](HeaderPanel& p) { p.open(); }, HeaderPanel::State::Entering, {"cancel", "field"}},
        HeaderCase{"EnteringKeptByAnEmptyHeader",
                   [](HeaderPanel& p) {
                       p.open();
                       // Nothing was typed into the field, so there is no header to take and start
                       // stays hidden.
                       EXPECT_FALSE(p.commit());
                   },
                   HeaderPanel::State::Entering,
                   {"cancel", "field"}},
        HeaderCase{"RunningKeepsTheFieldOnly",
                   [](HeaderPanel& p) {
                       p.open();
                       // No header is committed first: the row looks only at what Running shows,
                       // and start() moves the panel there straight from Entering.
                       p.start();
                   },
                   HeaderPanel::State::Running,
                   {"field"}},
        HeaderCase{"IdleAgainWhenClosed",
                   [](HeaderPanel& p) {
                       p.open();
                       p.close();
                   },
                   HeaderPanel::State::Idle,
                   {"fileHeader"}},
        HeaderCase{
            "GuardHidesFileHeaderWhenIdle", [](HeaderPanel& p) { p.offer(false); }, HeaderPanel::State::Idle, {}},
        HeaderCase{"GuardShowsFileHeaderEvenWhileEntering",
                   [](HeaderPanel& p) {
                       p.open();
                       // offer() touches fileHeader alone. The button that open() had hidden comes
                       // back beside cancel and field, and the state does not move.
                       p.offer(true);
                   },
                   HeaderPanel::State::Entering,
                   {"fileHeader", "cancel", "field"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderPanel, AHeaderMakesItReadyAndAnEmptyOneLaterKeepsItReady) {
    HeaderFixture f;
    f.controls.show();
    f.panel.open();
    f.field.setText("May01_");
    EXPECT_TRUE(f.panel.commit());
    EXPECT_EQ(f.panel.state(), HeaderPanel::State::Ready);
    EXPECT_EQ(f.shared.Header, "May01_");
    EXPECT_EQ(f.controls.shown(), (std::set<std::string>{"cancel", "field", "start"}));

    // Committing an empty field clears the header but does not take the panel back to Entering.
    // Ready is therefore no proof that there is a header; the result of commit() tells that.
    f.field.clear();
    EXPECT_FALSE(f.panel.commit());
    EXPECT_EQ(f.panel.state(), HeaderPanel::State::Ready);
    EXPECT_EQ(f.panel.header(), "");
}

// The result of commit() speaks of the text, not of the state: it is true here although the panel
// stays Idle and its field is hidden.
TEST(HeaderPanel, AHeaderCommittedWhileIdleOpensNothing) {
    HeaderFixture f;
    f.controls.show();
    f.field.setText("H");
    EXPECT_TRUE(f.panel.commit());
    EXPECT_EQ(f.panel.state(), HeaderPanel::State::Idle);
    EXPECT_EQ(f.controls.shown(), std::set<std::string>{"fileHeader"});
}

// ---- Amend panel ------------------------------------------------------------

struct AmendFixture {
    Controls controls;
    // The box is the parent of the controls below, so it has to be declared before them.
    // amendHeader hangs under the window instead and can show while the box is hidden.
    QWidget& box = controls.make<QWidget>("panel");
    EntryField& findField = controls.make<EntryField>("findField", &box);
    EntryField& replaceField = controls.make<EntryField>("replaceField", &box);
    core::SharedState shared;
    AmendPanel panel{{.amendHeader = controls.make<PushButton>("amendHeader"),
                      .panel = box,
                      .directory = controls.make<ReadOnlyField>("directory", &box),
                      .count = controls.make<ReadOnlyField>("count", &box),
                      .findField = findField,
                      .replaceField = replaceField,
                      .startRename = controls.make<PushButton>("start", &box)},
                     shared,
                     nullptr};
};

const std::set<std::string> kFinding = {"panel", "directory", "count", "findField"};

TEST(AmendPanel, GoesFromFindingThroughReplacingToReadyAndRunning) {
    using enum AmendPanel::State;
    AmendFixture f;
    f.controls.show();
    EXPECT_EQ(f.panel.state(), Closed);
    EXPECT_EQ(f.controls.shown(), std::set<std::string>{"amendHeader"});

    f.panel.open("/pics", 2);
    EXPECT_EQ(f.panel.state(), Finding);
    EXPECT_EQ(f.controls.shown(), kFinding);

    f.findField.setText("May01");
    // The word is read from the field here, but the test, in the window's place, must still report
    // with wordFound() that it occurs.
    EXPECT_EQ(f.panel.commitFindWord(), "May01");
    f.panel.wordFound();
    EXPECT_EQ(f.panel.state(), Replacing);

    f.replaceField.setText("Jun02");
    f.panel.commitReplacement();
    EXPECT_EQ(f.panel.state(), Ready);
    EXPECT_EQ(f.panel.replaceWord(), "Jun02");
    // Ready adds two controls to the four of Finding, six in all.
    std::set<std::string> ready = kFinding;
    ready.insert({"replaceField", "start"});
    EXPECT_EQ(f.controls.shown(), ready);

    // A new word found from Ready leaves the panel where it is.
    f.panel.wordFound();
    EXPECT_EQ(f.panel.state(), Ready);

    f.panel.start();
    EXPECT_EQ(f.panel.state(), Running);
    // Running hides nothing here, unlike in the header panel, where only the field stays.
    EXPECT_EQ(f.controls.shown(), ready);

    // After the run the guard decides on AMEND HEADER; the words stay.
    f.panel.finish();
    EXPECT_EQ(f.panel.state(), Closed);
    // The panel was Closed at the start too, but with amendHeader showing. The state alone does
    // not tell whether that button is visible.
    EXPECT_EQ(f.controls.shown(), std::set<std::string>{});
    EXPECT_EQ(f.panel.findWord(), "May01");
    f.panel.offer(true);
    EXPECT_EQ(f.controls.shown(), std::set<std::string>{"amendHeader"});
}

// Cancelling differs from finish() in two ways: the words are cleared, and amendHeader comes back
// without a call to offer().
TEST(AmendPanel, CancelForgetsBothWordsAndOffersAmendHeaderAgain) {
    AmendFixture f;
    f.controls.show();
    f.panel.open("/pics", 2);
    f.findField.setText("May01");
    f.panel.commitFindWord();
    f.panel.wordFound();
    f.panel.cancel();
    EXPECT_EQ(f.panel.state(), AmendPanel::State::Closed);
    EXPECT_EQ(f.panel.findWord(), "");
    EXPECT_EQ(f.panel.replaceWord(), "");
    EXPECT_EQ(f.findField.text(), "May01");  // the field keeps its text
    EXPECT_EQ(f.controls.shown(), std::set<std::string>{"amendHeader"});
}

// ---- Change-filename panel --------------------------------------------------

struct ChangeFixture {
    Controls controls;
    QWidget& box = controls.make<QWidget>("panel");
    EntryField& nameField = controls.make<EntryField>("nameField", &box);
    core::SharedState shared;
    // The dialog is handed to commitName() with each call, not to the panel when it is built.
    test::RecordingDialog dialog;
    ChangePanel panel{{.panel = box,
                       .path = controls.make<ReadOnlyField>("path", &box),
                       .nameField = nameField,
                       .confirm = controls.make<PushButton>("confirm", &box)},
                      shared,
                      nullptr};
};

const std::set<std::string> kEditing = {"panel", "path", "nameField"};

TEST(ChangePanel, AChosenFileIsEditedThenConfirmableAndAnotherFileKeepsConfirm) {
    using enum ChangePanel::State;
    ChangeFixture f;
    f.controls.show();
    EXPECT_EQ(f.panel.state(), Closed);
    EXPECT_EQ(f.controls.shown(), std::set<std::string>{});

    // The steps below need a chosen file, so a failure here ends the test.
    ASSERT_TRUE(f.panel.choose("/pics/IMG_0001.JPG"));
    EXPECT_EQ(f.panel.state(), Editing);
    EXPECT_TRUE(f.panel.showing("/pics/IMG_0001.JPG"));
    EXPECT_EQ(f.controls.shown(), kEditing);
    // The field is filled with the whole path, directory included, for the user to edit.
    f.panel.askForNewName();
    EXPECT_EQ(f.nameField.text(), "/pics/IMG_0001.JPG");

    f.nameField.setText("beach");
    // The typed name has no extension, so that of the chosen file is added as it is written there:
    // "beach" becomes "beach.JPG", and the field shows the result.
    EXPECT_EQ(f.panel.commitName(f.dialog), core::NameOutcome::ExtensionAppended);
    EXPECT_EQ(f.panel.state(), Confirmable);
    EXPECT_EQ(f.nameField.text(), "beach.JPG");
    std::set<std::string> confirmable = kEditing;
    confirmable.insert("confirm");
    EXPECT_EQ(f.controls.shown(), confirmable);

    // Another file starts over, and the CONFIRM offered stays.
    ASSERT_TRUE(f.panel.choose("/pics/IMG_0002.JPG"));
    EXPECT_EQ(f.panel.state(), Editing);
    EXPECT_FALSE(f.panel.showing("/pics/IMG_0001.JPG"));
    // The state is Editing again while confirm still shows, so a visible confirm does not mean
    // that a name was committed for this file.
    EXPECT_EQ(f.controls.shown(), confirmable);

    f.panel.cancel();
    EXPECT_EQ(f.panel.state(), Closed);
    EXPECT_EQ(f.panel.chosenFile(), "");
    EXPECT_EQ(f.controls.shown(), std::set<std::string>{});

    // Opened again, the panel offers no CONFIRM of before.
    ASSERT_TRUE(f.panel.choose("/pics/IMG_0002.JPG"));
    // While the box was hidden, confirm was out of the set whatever its own setting. Only showing
    // the box again reveals that cancel() hid the button itself.
    EXPECT_EQ(f.controls.shown(), kEditing);
}

TEST(ChangePanel, NoFileOrAnEmptyNameOffersNothing) {
    ChangeFixture f;
    f.controls.show();
    // The result says whether there is a file, not whether the panel opened: it opens either way.
    EXPECT_FALSE(f.panel.choose(""));
    EXPECT_EQ(f.panel.state(), ChangePanel::State::Editing);  // open, with no path to rename
    f.nameField.clear();
    EXPECT_EQ(f.panel.commitName(f.dialog), core::NameOutcome::NameEmpty);
    EXPECT_EQ(f.controls.shown(), kEditing);
}

}  // namespace
}  // namespace ui
