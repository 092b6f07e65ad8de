// The main window as the user first meets it: its controls, their kinds,
// nesting, stacking and tab order, the activation routine, the note panel,
// the real message boxes, the file-system controls, and END. Their words
// are held in texts_test.cpp.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <cerrno>
#include <fstream>
#include <map>

#include "tests/ui/form_fixture.h"
#include "ui/platform/colours.h"
#include "ui/platform/directory_list.h"
#include "ui/platform/drive_chooser.h"
#include "ui/platform/file_list.h"
#include "ui/platform/image_box.h"
#include "ui/platform/status_line.h"
#include "ui/preview/preview.h"

namespace test {
namespace {

struct ControlAtStart {
    const char* name;
    const char* kind;  // Qt class the control is made of
    const char* parent;
    bool visible;  // its own visibility: shown once its parent is
};

// In creation order.
const ControlAtStart kControls[] = {
    {"Image1", "ui::ImageBox", "Panel1", true},
    {"Label10", "QLabel", "Panel1", true},
    {"Label11", "QLabel", "Panel1", true},
    {"Label12", "QLabel", "Panel1", true},
    {"Label13", "QLabel", "Panel1", true},
    {"Label15", "QLabel", "Panel1", true},
    {"Image3", "ui::ImageBox", "Panel1", false},
    {"DirectoryListBox1", "ui::DirectoryList", "Panel1", true},
    {"DriveComboBox1", "ui::DriveChooser", "Panel1", true},
    {"FileListBox1", "ui::FileList", "Panel1", true},
    {"ButtonEXIT", "QPushButton", "Panel1", true},
    {"GroupBox1", "QGroupBox", "Panel1", true},
    {"Label2", "QLabel", "GroupBox1", true},
    {"Label3", "QLabel", "GroupBox1", true},
    {"Label1", "QLabel", "GroupBox1", true},
    {"Edit1", "ui::ReadOnlyField", "GroupBox1", true},
    {"Edit2", "ui::ReadOnlyField", "GroupBox1", true},
    {"ButtonFILEHEADER", "QPushButton", "GroupBox1", true},
    {"MaskEdit1", "ui::EntryField", "GroupBox1", false},
    {"ButtonSTARTRENAME", "QPushButton", "GroupBox1", false},
    {"ButtonCANCELHEADER", "QPushButton", "GroupBox1", false},
    {"GroupBox2", "QGroupBox", "Panel1", false},
    {"Label4", "QLabel", "GroupBox2", true},
    {"Label6", "QLabel", "GroupBox2", true},
    {"Edit3", "ui::ReadOnlyField", "GroupBox2", true},
    {"MaskEdit2", "ui::EntryField", "GroupBox2", true},
    {"ButtonCONFIRMCHANGE", "QPushButton", "GroupBox2", false},
    {"ButtonCANCELCHANGE", "QPushButton", "GroupBox2", true},
    {"ButtonAMENDHEADER", "QPushButton", "Panel1", true},
    {"GroupBox3", "QGroupBox", "Panel1", false},
    {"Label5", "QLabel", "GroupBox3", true},
    {"Label7", "QLabel", "GroupBox3", true},
    {"Label8", "QLabel", "GroupBox3", true},
    {"Label9", "QLabel", "GroupBox3", true},
    {"Edit4", "ui::ReadOnlyField", "GroupBox3", true},
    {"Edit5", "ui::ReadOnlyField", "GroupBox3", true},
    {"MaskEdit3", "ui::EntryField", "GroupBox3", true},
    {"ButtonSTARTAMENDHEAD", "QPushButton", "GroupBox3", false},
    {"MaskEdit4", "ui::EntryField", "GroupBox3", false},
    {"ButtonCANCELAMENDHEAD", "QPushButton", "GroupBox3", true},
    {"StatusBar1", "ui::StatusLine", "Panel1", true},
    {"GroupBox4", "QGroupBox", "Panel1", false},
    {"Image2", "ui::ImageBox", "GroupBox4", true},
    {"Label14", "QLabel", "GroupBox4", true},
    {"Memo1", "QPlainTextEdit", "GroupBox4", true},
    {"ButtonCLOSEHELP", "QPushButton", "GroupBox4", true},
};

// The names of a widget's child controls, bottom of the stack first.
std::vector<QString> StackOf(const QWidget* parent) {
    // Qt keeps children() in creation order and moves a widget to the end when it is raised, so
    // the list doubles as the stacking order. Children without an object name are left out, since
    // the table cannot name them.
    std::vector<QString> names;
    for (const QObject* child : parent->children())
        if (child->isWidgetType() && !child->objectName().isEmpty()) names.push_back(child->objectName());
    return names;
}

std::vector<QString> Names(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

// Opens the window on a directory with two pictures before each test. Tests that need other files,
// or their own message dialogs, build on FormTest directly and call openForm() themselves.
class WindowTest : public FormTest {
protected:
    void SetUp() override {
        // The files are made first, so that they are there when the window opens on their
        // directory.
        makeFiles(volumeA() + "/pics", {"IMG_0001.JPG", "IMG_0002.JPG"});
        openForm(volumeA() + "/pics");
    }
};

TEST_F(WindowTest, StartsWithEveryControlOfTheWindowInPlace) {
    EXPECT_EQ(form().objectName(), "FormTFHRNFMENU");
    EXPECT_TRUE(form().inherits("ui::TFormTFHRNFMENU"));
    EXPECT_EQ(control("Panel1")->parentWidget(), &form());

    for (const ControlAtStart& expected : kControls) {
        SCOPED_TRACE(expected.name);
        const QWidget* actual = control(expected.name);
        ASSERT_NE(actual, nullptr);
        EXPECT_TRUE(actual->inherits(expected.kind)) << actual->metaObject()->className();
        EXPECT_EQ(actual->parentWidget()->objectName(), expected.parent);
        EXPECT_EQ(actual->isVisibleTo(actual->parentWidget()), expected.visible);
    }
    saveScreenshot("window_at_start");
}

// Splits the table by parent, keeping the row order, and compares each part with the real stack.
// Since StackOf() returns every named child widget, a control that has no row in the table fails
// here too.
TEST_F(WindowTest, LaterControlsCoverEarlierOnes) {
    std::vector<QString> panel1, groupBox1, groupBox2, groupBox3, groupBox4;
    for (const ControlAtStart& c : kControls) {
        const QString parent = QString::fromLatin1(c.parent);
        // A parent not named here falls to the last list, so a row with a new parent would upset
        // the comparison for GroupBox4 until it gets a list of its own.
        auto& list = parent == "Panel1"      ? panel1
                     : parent == "GroupBox1" ? groupBox1
                     : parent == "GroupBox2" ? groupBox2
                     : parent == "GroupBox3" ? groupBox3
                                             : groupBox4;
        list.push_back(QString::fromLatin1(c.name));
    }
    EXPECT_EQ(StackOf(control("Panel1")), panel1);
    EXPECT_EQ(StackOf(control("GroupBox1")), groupBox1);
    EXPECT_EQ(StackOf(control("GroupBox2")), groupBox2);
    EXPECT_EQ(StackOf(control("GroupBox3")), groupBox3);
    EXPECT_EQ(StackOf(control("GroupBox4")), groupBox4);
}

// Checks the order twice: first by walking Qt's focus chain, which also holds the hidden controls,
// then by pressing Tab, which passes over them.
TEST_F(WindowTest, TabOrderFollowsPanel1ThenEachPanel) {
    std::vector<QString> chain;
    QWidget* first = control("DirectoryListBox1");
    QWidget* widget = first;
    // The chain is a ring, so the walk ends when it is back at its start. It also ends at the
    // form, which is a link of the same ring but no control.
    do {
        // A bit test, because Qt::StrongFocus and Qt::WheelFocus include Qt::TabFocus. A control
        // that takes the focus by click alone has the bit unset and is left out.
        if (widget->focusPolicy() & Qt::TabFocus) chain.push_back(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != first && widget != &form());
    EXPECT_EQ(chain, Names({"DirectoryListBox1", "DriveComboBox1", "FileListBox1", "ButtonEXIT", "ButtonFILEHEADER",
                            "MaskEdit1", "ButtonSTARTRENAME", "ButtonCANCELHEADER", "MaskEdit2", "ButtonCONFIRMCHANGE",
                            "ButtonCANCELCHANGE", "ButtonAMENDHEADER", "MaskEdit3", "MaskEdit4", "ButtonSTARTAMENDHEAD",
                            "ButtonCANCELAMENDHEAD", "Memo1", "ButtonCLOSEHELP"}));

    // With the keyboard, Tab visits only what is shown; the read-only fields
    // are no tab stops.
    EXPECT_EQ(focusName(), "DirectoryListBox1");
    std::vector<QString> visited;
    // Six presses for six stops: five lead to the other shown controls, and the sixth wraps round
    // to DirectoryListBox1, where the focus began.
    for (int i = 0; i < 6; ++i) {
        pressKey(Qt::Key_Tab);
        visited.push_back(focusName());
    }
    EXPECT_EQ(visited, Names({"DriveComboBox1", "FileListBox1", "ButtonEXIT", "ButtonFILEHEADER", "ButtonAMENDHEADER",
                              "DirectoryListBox1"}));
}

// Checks what opening the window leaves behind: the opening text, a frame as large as the whole
// screen, and the final places of the panels and of END.
TEST_F(WindowTest, ActivationFillsTheScreenWithTheLayoutAndSetsTheOpeningText) {
    EXPECT_EQ(status(), texts::Status(texts::kOpening));
    EXPECT_EQ(form().frameGeometry().size(), form().screen()->size());
    // The three panels lie on top of each other after activation (the design
    // has them one pixel apart), and END moves by one too.
    EXPECT_EQ(control("GroupBox1")->geometry(), QRect(479, 144, 305, 225));
    EXPECT_EQ(control("GroupBox2")->geometry(), QRect(479, 144, 305, 225));
    // GroupBox3 shares its corner and width with the two above but is 80 pixels taller, 305
    // against 225.
    EXPECT_EQ(control("GroupBox3")->geometry(), QRect(479, 144, 305, 305));
    EXPECT_EQ(control("ButtonEXIT")->geometry(), QRect(665, 472, 90, 32));
    EXPECT_EQ(control("StatusBar1")->geometry().topLeft(), QPoint(1, 533));
}

// Heights are compared in pixels, so the expected numbers do not depend on the screen's resolution
// as point sizes would.
TEST_F(WindowTest, FontsAreTheDesignedHeights) {
    EXPECT_EQ(form().font().pixelSize(), 11);
    EXPECT_EQ(control("Panel1")->font().pixelSize(), 13);
    EXPECT_EQ(control("ButtonFILEHEADER")->font().pixelSize(), 13);  // inherited from Panel1
    EXPECT_EQ(control("Panel1")->font().family(), "Liberation Sans");
}

// The window speaks the design font; a message box or a tool tip is the
// desktop's, and follows its size settings.
TEST_F(WindowTest, MessageBoxesAndToolTipsKeepTheDesktopsFont) {
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // If the desktop used the design font itself, the comparisons below could not tell the two
    // apart, so the test stops here.
    ASSERT_NE(desktop.family(), "Liberation Sans");
    QLineEdit field;  // with no window's font to inherit
    EXPECT_EQ(field.font().family(), "Liberation Sans");
    EXPECT_EQ(field.font().pixelSize(), 13);
    QMessageBox box(QMessageBox::NoIcon, "Ardeno Tabrin", "IMG_0001.JPG cannot be renamed", QMessageBox::Ok, &form());
    box.ensurePolished();  // as showing it does
    EXPECT_EQ(box.font().toString(), desktop.toString());
    // The label inside the box is checked by itself, because Qt can give a widget class a font of
    // its own, and the label might then differ from the box around it.
    EXPECT_EQ(box.findChild<QLabel*>()->font().toString(), desktop.toString());
    EXPECT_EQ(QToolTip::font().toString(), desktop.toString());
}

// The first loop finds the buttons through the form, not through the table, so a button added
// later is held to the hand cursor as well unless it is ButtonCLOSEHELP.
TEST_F(WindowTest, ButtonsButCloseShowTheHandAndReadOnlyFieldsAreSkipped) {
    for (QPushButton* button : form().findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        const auto expected = button->objectName() == "ButtonCLOSEHELP" ? Qt::ArrowCursor : Qt::PointingHandCursor;
        EXPECT_EQ(button->cursor().shape(), expected);
    }
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5"}) {
        const auto* field = control<QLineEdit>(name);
        EXPECT_TRUE(field->isReadOnly()) << name;
        // Read-only fields may still take the focus in another way, such as a click; only the Tab
        // bit has to be missing. This is why the tab order test lists none of them.
        EXPECT_FALSE(field->focusPolicy() & Qt::TabFocus) << name;
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(0, 255, 255)) << name;
        EXPECT_EQ(field->text(), "") << name;  // until the first directory change
    }
}

TEST_F(WindowTest, LogoAndRulesPictureAreDrawn) {
    EXPECT_FALSE(control<ui::ImageBox>("Image1")->image().isNull());
    form().Label15Click();  // the rules picture is drawn when the note is first opened
    EXPECT_EQ(control<ui::ImageBox>("Image2")->image().size(), QSize(544, 206));
}

// Opens the note in the middle of a header change, once from Label15 and once from Image1, and
// checks that closing it leaves the shown controls, the typed text, the status and the accepted
// header as they were.
TEST_F(WindowTest, NoteAndLogoCoverAnOpenPanelAndCloseGivesItBackUnchanged) {
    click("ButtonFILEHEADER");
    type("MaskEdit1", "May01_");
    // Return commits the typed header, which moves the status on to kPressStartRename. That gives
    // the test a state that would be noticed if it were lost.
    pressKey(Qt::Key_Return);
    ASSERT_EQ(status(), texts::Status(texts::kPressStartRename));

    // Lists what is really on show, in table order, so that two calls can be compared directly. A
    // control on a hidden panel is expected to be missing from it.
    const auto visibleControls = [&] {
        std::vector<QString> names;
        for (const ControlAtStart& c : kControls)
            if (shown(c.name)) names.push_back(QString::fromLatin1(c.name));
        return names;
    };
    const std::vector<QString> before = visibleControls();
    const QString focusBefore = focusName();

    for (const char* opener : {"Label15", "Image1"}) {
        SCOPED_TRACE(opener);
        click(opener);
        ASSERT_TRUE(shown("GroupBox4"));
        // On top of everything, the status line included.
        EXPECT_EQ(StackOf(control("Panel1")).back(), "GroupBox4");
        // Both are children of Panel1, so their rectangles use the same coordinates and can be
        // compared without mapping.
        EXPECT_TRUE(control("GroupBox4")->geometry().contains(control("StatusBar1")->geometry()));
        saveScreenshot("note_panel");

        click("ButtonCLOSEHELP");
        EXPECT_FALSE(shown("GroupBox4"));
        EXPECT_EQ(visibleControls(), before);
        EXPECT_EQ(text("MaskEdit1"), "May01_");
        EXPECT_EQ(status(), texts::Status(texts::kPressStartRename));
        // The test puts the focus back itself, so that the second opener starts from the same
        // state as the first.
        control(focusBefore.toLatin1().constData())->setFocus();
    }
    EXPECT_EQ(headerPanel().header(), "May01_");
}

// The note covers the working view: the keyboard goes into it and stays
// there, Tab and Shift+Tab going round its own controls, and comes back to
// the control that had it, a field being typed in still uncommitted.
struct NoteWay {
    const char* what;
    std::function<void(FormTest&)> open, close;
};
void PrintTo(const NoteWay& way, std::ostream* out) { *out << way.what; }

class NoteByKeyboard : public WindowTest, public testing::WithParamInterface<NoteWay> {};

TEST_P(NoteByKeyboard, TakesTheFocusKeepsTabWithinAndGivesTheFocusBack) {
    click("ButtonFILEHEADER");
    type("MaskEdit1", "May01_");

    GetParam().open(*this);
    ASSERT_TRUE(shown("GroupBox4"));
    EXPECT_EQ(focusName(), "Memo1");
    std::vector<QString> visited;
    for (int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab}) {
        pressKey(key);
        visited.push_back(focusName());
    }
    EXPECT_EQ(visited, Names({"ButtonCLOSEHELP", "Memo1", "ButtonCLOSEHELP", "Memo1", "ButtonCLOSEHELP"}));

    GetParam().close(*this);
    EXPECT_FALSE(shown("GroupBox4"));
    EXPECT_EQ(focusName(), "MaskEdit1");
    EXPECT_EQ(text("MaskEdit1"), "May01_");
    EXPECT_EQ(headerPanel().header(), "");  // the field was not left
    EXPECT_FALSE(shown("ButtonSTARTRENAME"));
    EXPECT_EQ(status(), texts::Status(texts::kEnterHeader));
    pressKey(Qt::Key_Return);  // typing goes on where it stopped
    EXPECT_EQ(headerPanel().header(), "May01_");
}

INSTANTIATE_TEST_SUITE_P(Ways, NoteByKeyboard,
                         testing::Values(NoteWay{"F1ThenEscape", [](FormTest& t) { t.pressKey(Qt::Key_F1); },
                                                 [](FormTest& t) { t.pressKey(Qt::Key_Escape); }},
                                         NoteWay{"F1ThenSpaceOnClose", [](FormTest& t) { t.pressKey(Qt::Key_F1); },
                                                 [](FormTest& t) {
                                                     ASSERT_EQ(t.focusName(), "ButtonCLOSEHELP");
                                                     t.pressKey(Qt::Key_Space);
                                                 }},
                                         NoteWay{"NoteThenClose", [](FormTest& t) { t.click("Label15"); },
                                                 [](FormTest& t) { t.click("ButtonCLOSEHELP"); }},
                                         NoteWay{"LogoThenClose", [](FormTest& t) { t.click("Image1"); },
                                                 [](FormTest& t) { t.click("ButtonCLOSEHELP"); }}),
                         [](const auto& info) { return std::string(info.param.what); });

// A picture that comes in while the note is up asks for the new name under
// the note: the keyboard stays in the note, and goes to that field at CLOSE.
TEST_F(WindowTest, APreviewShownUnderTheNoteLeavesItTheFocus) {
    clickFileAndGoOn("IMG_0001.JPG");
    pressKey(Qt::Key_F1);  // and waits for the preview
    ASSERT_TRUE(shown("Image3"));
    EXPECT_EQ(focusName(), "Memo1");
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(focusName(), "MaskEdit2");
    EXPECT_EQ(status(), texts::Status(texts::kEnterNewName));
}

// The fixture counts the request, so the test can go on and look at the directory: both files must
// still have their names.
TEST_F(WindowTest, EndAsksTheProgramToQuitAtOnce) {
    click("ButtonEXIT");
    EXPECT_EQ(quitRequests, 1);
    EXPECT_EQ(entriesIn(volumeA() + "/pics"), (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
}

// The close button is END: the window stays up until the program ends. On
// Wayland, taking it down first can abort the program on its way out.
TEST_F(WindowTest, TheCloseButtonAsksTheProgramToQuitAndLeavesTheWindowUp) {
    // close() returns false when the window refuses the close event. The request to quit is
    // counted all the same, and only once.
    EXPECT_FALSE(form().close());
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(form().isVisible());
}

TEST_F(WindowTest, SettingTheStatusPaintsItBeforeTheHandlerGoesOn) {
    // Counts the paint events sent to the widget it is installed on. It overrides a virtual method
    // and has no signals or slots, so it can be a local struct without Q_OBJECT.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            // Lets the event through, so the status line still paints itself.
            return false;
        }
    } counter;
    control("StatusBar1")->installEventFilter(&counter);
    form().ButtonCANCELHEADERClick();  // sets the empty text; no event loop runs
    // An ordinary update() only posts a paint event for later. With no event loop running between
    // the call and this line, a count above zero means the text was painted at once.
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(status(), "");
}

TEST_F(FormTest, ActivationRunsWhenADialogClosesAndTheHandlersTextFollows) {
    // "a.jpg" and "b.jpg" cannot take the header: their new names exist.
    makeFiles(volumeA() + "/pics", {"a.jpg", "b.jpg", "Xa.jpg", "Xb.jpg"});
    openForm(volumeA() + "/pics");
    click("ButtonFILEHEADER");
    type("MaskEdit1", "X");
    pressKey(Qt::Key_Return);
    // A size that is not square, so that the reset by the activation shows in the recorded sizes:
    // 137 by 91 under the first dialog, 137 by 137 under the second.
    control("Image3")->resize(137, 91);  // as a landscape preview leaves it

    std::vector<QString> statusWhileShown;
    std::vector<QSize> previewWhileShown;
    // Runs while each dialog is up. The two lists thus hold one entry per dialog, in the order
    // shown, and can be compared with the expected sequence.
    dialogs.whileShown = [&](const ShownDialog&) {
        statusWhileShown.push_back(status());
        previewWhileShown.push_back(control("Image3")->size());
    };
    click("ButtonSTARTRENAME");

    EXPECT_EQ(dialogs.shown, (std::vector{Message("a.jpg cannot be renamed"), Message("b.jpg cannot be renamed")}));
    // The first dialog closing reset the status line and the layout before
    // the second one came up; the handler's own text came last.
    EXPECT_EQ(statusWhileShown, (std::vector{texts::Status(texts::kPressStartRename), texts::Status(texts::kOpening)}));
    EXPECT_EQ(previewWhileShown, (std::vector<QSize>{{137, 91}, {137, 137}}));
    EXPECT_EQ(status(), texts::Status(texts::kHeaderDone));
    // With the header "X", Xa.jpg becomes XXa.jpg and Xb.jpg becomes XXb.jpg, while the two
    // refused files stay. The refusals depend on a.jpg and b.jpg being tried while the names
    // Xa.jpg and Xb.jpg are still taken.
    EXPECT_EQ(entriesIn(volumeA() + "/pics"), (std::set<std::string>{"a.jpg", "b.jpg", "XXa.jpg", "XXb.jpg"}));
}

// The opposite case to the dialog test above: the window becomes active again, but the opening
// text must not come back and the entry field must not take the focus change as the end of typing.
TEST_F(WindowTest, ComingBackFromAnotherApplicationIsNoActivationAndNoExit) {
    click("ButtonFILEHEADER");
    type("MaskEdit1", "abc");
    ASSERT_EQ(status(), texts::Status(texts::kEnterHeader));

    // A second top-level window of the same process stands in for the other application; what
    // matters is that the form loses the active state.
    QWidget other;
    other.setWindowTitle("another application");
    other.show();
    other.activateWindow();
    // Activation is up to the window system and comes later, so the test waits for it. If it never
    // came, the checks below would pass without having tested anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));

    EXPECT_EQ(status(), texts::Status(texts::kEnterHeader));
    EXPECT_EQ(focusName(), "MaskEdit1");
    EXPECT_EQ(headerPanel().header(), "");  // not committed by the focus going away
}

// ---- Screen readers and the keyboard --------------------------------------

// What a screen reader calls the controls that show no caption of their own:
// the label beside them (its buddy), or a name of their own.
const std::map<std::string, const char*> kLabelOf = {
    {"DriveComboBox1", "Label10"}, {"DirectoryListBox1", "Label11"},
    {"FileListBox1", "Label12"},   {"Edit1", "Label2"},
    {"Edit2", "Label3"},           {"MaskEdit1", "Label1"},
    {"Edit3", "Label4"},           {"MaskEdit2", "Label6"},
    {"Edit4", "Label5"},           {"Edit5", "Label7"},
    {"MaskEdit3", "Label9"},       {"MaskEdit4", "Label8"},
    {"Image2", "Label14"},
};
const std::map<std::string, const char*> kOwnName = {
    {"Image1", "Ardeno Tabrin"},
    {"Image3", "Preview"},
    {"StatusBar1", "Status Bar"},
    {"Memo1", "Ardeno Tabrin Note"},
};

// Qt keeps the interface and frees it with the widget, so callers must not delete it.
QAccessibleInterface* Accessible(QWidget* control) { return QAccessible::queryAccessibleInterface(control); }

// The label a screen reader announces with the control ("labelled by").
QObject* LabelledBy(QWidget* control) {
    // Each entry pairs an interface with its kind of relation. Only the first is used, and a
    // control without a label gives null.
    const auto relations = Accessible(control)->relations(QAccessible::Label);
    return relations.empty() ? nullptr : relations.front().first->object();
}

TEST_F(WindowTest, EveryControlIsCalledByItsCaptionOrItsLabel) {
    for (const ControlAtStart& c : kControls) {
        SCOPED_TRACE(c.name);
        QWidget* actual = control(c.name);
        const QString name = Accessible(actual)->text(QAccessible::Name);
        EXPECT_FALSE(name.trimmed().isEmpty());
        if (const auto label = kLabelOf.find(c.name); label != kLabelOf.end()) {
            // A screen reader has the label as the name, or by the relation
            // (a drive chooser reads out its choice as its name).
            auto* buddy = control<QLabel>(label->second);
            EXPECT_EQ(actual->accessibleName().toStdString(), buddy->text().toStdString());
            EXPECT_EQ(buddy->buddy(), actual) << "the label leads to its control";
            EXPECT_TRUE(name == buddy->text() || LabelledBy(actual) == buddy) << name.toStdString();
        } else if (const auto own = kOwnName.find(c.name); own != kOwnName.end()) {
            EXPECT_EQ(name.toStdString(), own->second);
        } else {
            EXPECT_EQ(name, caption(c.name));
        }
    }
}

int ChangedPixels(const QImage& a, const QImage& b) {
    // Images of different size count as changed throughout. Leaving here also keeps b.pixel()
    // within its bounds in the loop below.
    if (a.size() != b.size()) return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

// Shows a control with the panel it lies on, so that it can take the focus.
void Reveal(QWidget* control) {
    // Goes upwards because a child cannot be visible while a parent is hidden. It stops short of
    // the window, which is already open.
    for (QWidget* w = control; w != nullptr && !w->isWindow(); w = w->parentWidget()) w->show();
}

// In an empty directory the file list has no entry to mark: the focus must
// show on the list itself.
TEST_F(FormTest, TheFocusIsVisibleOnEveryControlThatTakesIt) {
    makeFiles(volumeA() + "/empty", {});
    openForm(volumeA() + "/empty");
    for (const ControlAtStart& c : kControls) {
        QWidget* actual = control(c.name);
        // Labels and other controls that never take the focus have nothing to show.
        if (actual->focusPolicy() == Qt::NoFocus) continue;
        SCOPED_TRACE(c.name);
        Reveal(actual);
        const QSignalBlocker quiet(actual);  // the focus only passes by: no handler runs
        // The control may have the focus already, as DirectoryListBox1 does when the window opens;
        // the first picture must be taken without it.
        actual->clearFocus();
        const QImage without = actual->grab().toImage();
        // The reason matters: a style may draw its focus frame only when the keyboard brought the
        // focus.
        actual->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(actual->hasFocus());
        EXPECT_GT(ChangedPixels(actual->grab().toImage(), without), 0);
        // Done while the blocker is still in force, so that leaving the control sends no signal
        // either.
        actual->clearFocus();
    }
}

// ---- Colours under the desktop's palette -----------------------------------

// The readability of a text drawn in `area` of `image`: the contrast of the
// pixel that stands out most against the commonest colour (the background).
double TextContrast(const QImage& image, const QRect& area) {
    // Counts how often each colour occurs. The area must hold at least one pixel and lie inside
    // the image, since the commonest colour is taken from the counts without a check for none.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    const QRgb background = std::ranges::max_element(counts, {}, [](const auto& count) { return count.second; })->first;
    // 1 is the contrast of a colour with itself, so an area in a single colour, with no text
    // drawn, scores 1.
    double best = 1;
    // Smoothed letter edges are mixtures of text and background and score lower. Taking the
    // highest value measures the full strokes.
    for (const auto& [pixel, count] : counts) best = std::max(best, ui::ContrastRatio(pixel, background));
    return best;
}

// Where each caption of the window is drawn, in the window's coordinates.
std::vector<std::pair<QString, QRect>> CaptionAreas(const QWidget& window) {
    std::vector<std::pair<QString, QRect>> areas;
    const auto inWindow = [&](const QWidget* w, QRect r) { return r.translated(w->mapTo(&window, QPoint(0, 0))); };
    // Labels without text are skipped, as there is nothing to read on them.
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (!label->text().isEmpty()) areas.emplace_back(label->objectName(), inWindow(label, label->contentsRect()));
    // The rectangle is drawn in by 4 pixels on each side, so that the button's frame is not
    // measured as text. END, 90 by 32, leaves 82 by 24.
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        areas.emplace_back(button->objectName(), inWindow(button, button->rect().adjusted(4, 4, -4, -4)));
    for (const QGroupBox* panel : window.findChildren<QGroupBox*>()) {
        const QFontMetrics metrics = panel->fontMetrics();
        // Only the strip with the title is measured: it starts 8 pixels from the left edge and is
        // as wide as the text plus 4. The rest of the panel belongs to the controls on it.
        const QRect title(8, 0, metrics.horizontalAdvance(panel->title()) + 4, metrics.height());
        areas.emplace_back(panel->objectName(), inWindow(panel, title));
    }
    return areas;
}

// The tool tip colours are light while all else is dark. A control that took only one colour of
// the pair would draw black on dark grey or white on pale yellow, which the contrast test can
// detect.
QPalette DarkPaletteWithLightTooltips() {
    QPalette dark(QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
    dark.setColor(QPalette::ToolTipText, Qt::black);
    return dark;
}

// Runs its tests once for each named palette. The palette belongs to the whole application, so the
// old one is kept and put back for the tests that follow.
class PaletteTest : public FormTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        const bool dark = std::string_view(GetParam()) == "dark";
        // Set before the form is opened, so that the controls are built under it. Any parameter
        // other than "dark" gives the style's standard palette.
        QApplication::setPalette(dark ? DarkPaletteWithLightTooltips() : QApplication::style()->standardPalette());
        makeFiles(volumeA() + "/pics", {"IMG_0001.JPG"});
        openForm(volumeA() + "/pics");
    }
    void TearDown() override { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

TEST_P(PaletteTest, EveryCaptionAndTheStatusLineReadWellOnTheirBackground) {
    // Checks the measure itself at its upper end: with luminance 1 for white and 0 for black, the
    // ratio is 1.05 / 0.05 = 21.
    ASSERT_EQ(ui::ContrastRatio(Qt::black, Qt::white), 21);
    saveScreenshot((std::string(GetParam()) + "_palette").c_str());
    // Each panel in turn alone, so that its captions are drawn.
    const char* const panels[] = {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4"};
    for (const char* panel : panels) {
        // Exactly one panel is on show in each round, as the panels overlap and would hide each
        // other's captions.
        for (const char* other : panels) control(other)->setVisible(other == panel);
        const QWidget* top = control(panel);
        // The place of the panel in window coordinates, the same ones CaptionAreas() uses.
        const QRect covered(top->mapTo(&form(), QPoint(0, 0)), top->size());
        const QImage window = form().grab().toImage();
        for (const auto& [name, area] : CaptionAreas(form())) {
            const QWidget* owner = control(name.toLatin1().constData());
            if (!owner->isVisible()) continue;
            // The panel's own captions are always judged, others only where the panel leaves them
            // free. END, at height 472, lies below GroupBox1, which ends at 368, and is judged;
            // the status line under GroupBox4 is not.
            if (owner != top && !top->isAncestorOf(owner) && covered.intersects(area)) continue;  // under the panel
            EXPECT_GE(TextContrast(window, area), ui::kReadableContrast) << name.toStdString() << " with " << panel;
        }
    }
}

// The parameter becomes the end of the test's name, so a new value may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Palettes, PaletteTest, testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });

// ---- The real message boxes ------------------------------------------------

struct SeenBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Stays 0 until a box has been noted, so a test that expects 1 also proves that a box came up.
    int buttons = 0;
    bool centred = false;
    bool modal = false;
};

// Closes the next message box with OK once it is up, noting what it showed.
void CloseNextBox(SeenBox& seen) {
    // Must be called before the action that opens the box, because that action blocks until the
    // box is closed; the timer then fires in the box's own event loop. `seen` is held by reference
    // and has to outlive the timer.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Sets a new timer for the next round of the event loop, and so on until a message box is
        // the active modal window.
        if (!box) return CloseNextBox(seen);  // not up yet
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.modal = box->isModal();
        const QPoint centre = box->screen()->geometry().center();
        // Sums the horizontal and vertical distance and allows 2 pixels, which covers the rounding
        // of centres for odd and even sizes.
        seen.centred = (box->frameGeometry().center() - centre).manhattanLength() <= 2;
        // Comes last, because the click ends the box and lets the blocked caller go on.
        box->button(QMessageBox::Ok)->click();
    });
}

TEST_F(FormTest, RealMessageDialogIsAPlainModalBoxAndActivationFollowsIt) {
    makeFiles(volumeA() + "/pics", {"IMG_0001.JPG", "holiday.JPG"});
    ui::ModalDialogs real;
    openForm(volumeA() + "/pics", &real);

    click("ButtonAMENDHEADER");
    type("MaskEdit3", "IMG");
    SeenBox seen;
    // Armed before the key press, which does not return until the box has been closed.
    CloseNextBox(seen);
    pressKey(Qt::Key_Return);  // "holiday.JPG" lacks the word

    EXPECT_EQ(seen.caption, "Ardeno Tabrin");
    EXPECT_EQ(seen.text, texts::Status(texts::kWordMissing));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.centred);
    // The activation that follows the closing box has put the opening text back, and the second
    // entry field stays hidden because the word was not accepted.
    EXPECT_EQ(status(), texts::Status(texts::kOpening));
    EXPECT_FALSE(shown("MaskEdit4"));
}

TEST_F(FormTest, RealErrorReportShowsTheErrorIconAndAFinalDot) {
    makeFiles(volumeA() + "/pics", {});
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the window opens.
    std::ofstream(volumeA() + "/pics/broken.jpg") << "not a picture";
    ui::ModalDialogs real;
    openForm(volumeA() + "/pics", &real);

    SeenBox seen;
    CloseNextBox(seen);
    clickFile("broken.jpg");

    EXPECT_EQ(seen.caption, "Ardeno Tabrin");
    EXPECT_EQ(seen.text, QString(preview::kImageCannotBeShown) + ".");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.centred);
    EXPECT_EQ(status(), texts::Status(texts::kOpening));
}

// ---- The file-system controls ---------------------------------------------

TEST_F(FormTest, DirectoryListShowsThePathThenVisibleSubdirectoriesSorted) {
    const std::string pics = volumeA() + "/pics";
    // The names tell the sort orders apart: ignoring case gives A, b, C, while plain byte order
    // would give A, C, b. The one with the leading dot must not be listed.
    for (const char* sub : {"b", "A", ".hidden", "C"}) std::filesystem::create_directories(pics + "/" + sub);
    openForm(pics);

    auto* list = control<ui::DirectoryList>("DirectoryListBox1");
    std::vector<QString> captions;
    for (int row = 0; row < list->count(); ++row) captions.push_back(list->item(row)->text());
    // Keeps the step back by four from the end valid. The root and the last four entries are the
    // least there can be; the rows between depend on where the test volume lies.
    ASSERT_GE(captions.size(), 5u);
    EXPECT_EQ(captions.front(), "/");
    EXPECT_EQ(std::vector<QString>(captions.end() - 4, captions.end()), Names({"pics", "A", "b", "C"}));
    EXPECT_EQ(list->entryPath(list->currentRow()), pics);
    EXPECT_EQ(list->entryPath(0), "/");

    openDirectory(pics + "/b");
    EXPECT_EQ(list->directory(), pics + "/b");
    EXPECT_EQ(text("Edit1").toStdString(), pics + "/b");  // the change event ran
    openDirectory(pics);                                  // back up by the path
    EXPECT_EQ(text("Edit1").toStdString(), pics);
}

// Follows one journey between two volumes: from day1 on the first to the second volume's mount
// point and back to day1, so each volume must remember its own directory.
TEST_F(FormTest, DriveChooserMovesToEachVolumesOwnCurrentDirectory) {
    makeFiles(volumeA() + "/pics/day1", {"a.jpg"});
    makeFiles(volumeB(), {"x.txt", "y.txt", "z.txt"});
    openForm(volumeA() + "/pics");

    auto* chooser = control<ui::DriveChooser>("DriveComboBox1");
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->itemText(0).toStdString(), volumeA() + "  [CARD A]");
    EXPECT_EQ(chooser->itemText(1).toStdString(), volumeB());
    EXPECT_EQ(chooser->currentIndex(), 0);  // the volume of the start directory

    openDirectory(volumeA() + "/pics/day1");
    chooseDrive(1);
    EXPECT_EQ(text("Edit1").toStdString(), volumeB());  // a fresh volume starts at its mount point
    EXPECT_EQ(text("Edit2"), "3");                      // filled by the directory list's change event
    EXPECT_EQ(status(), texts::Status(texts::kChooseDirectory));

    chooseDrive(0);
    EXPECT_EQ(text("Edit1").toStdString(), volumeA() + "/pics/day1");  // where it was left

    // Empties the status line first. If choosing the same drive still counted as a change, the
    // handler would write its text there and the last check would fail.
    form().ButtonCANCELHEADERClick();
    chooseDrive(0);  // the same volume again is no change
    EXPECT_EQ(status(), "");
}

TEST_F(FormTest, AVolumeThatCannotBeReadIsReportedAndTheWindowStaysWhereItWas) {
    makeFiles(volumeA() + "/pics", {"a.jpg"});
    openForm(volumeA() + "/pics");
    // Removed only after the window has opened, so the volume is still offered in the chooser but
    // opening it fails with ENOENT.
    std::filesystem::remove_all(volumeB());

    chooseDrive(1);
    EXPECT_EQ(dialogs.shown, std::vector{ErrorReport(ui::ErrorReportText(texts::CannotBeOpened(volumeB(), ENOENT)))});
    // From here on, each part that shows the place is checked by itself: the fields, the file
    // list, the directory list and the chooser, which has to return to the first volume.
    EXPECT_EQ(text("Edit1").toStdString(), volumeA() + "/pics");
    EXPECT_EQ(text("Edit2"), "1");
    EXPECT_EQ(listedFiles(), std::vector<QString>{"a.jpg"});
    EXPECT_EQ(status(), texts::Status(texts::kChooseDirectory));
    EXPECT_EQ(control<ui::DirectoryList>("DirectoryListBox1")->directory(), volumeA() + "/pics");
    EXPECT_EQ(control<ui::DriveChooser>("DriveComboBox1")->currentIndex(), 0);
}

TEST_F(FormTest, FileListShowsNamesThatAreNotUtf8Readably) {
    makeFiles(volumeA() + "/pics", {"caf\xE9.jpg", "b\xC3\xA4r.jpg"});
    openForm(volumeA() + "/pics");
    EXPECT_EQ(listedFiles(),
              (std::vector<QString>{QString::fromUtf8("b\xC3\xA4r.jpg"), QString::fromUtf16(u"caf\uFFFD.jpg")}));

    clickFile("caf\xE9.jpg");
    EXPECT_EQ(control<ui::FileList>("FileListBox1")->selectedPath(), volumeA() + "/pics/caf\xE9.jpg");
}

}  // namespace
}  // namespace test
