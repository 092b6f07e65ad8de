// The window's controls, its activation, the note panel and the end. The
// handlers of the three panels are in form_handlers.cpp.

#include "ui/form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>

#include "ui/batch_runner.h"
#include "ui/controls.h"
#include "ui/layout/apply_layout.h"
#include "ui/pictures.h"
#include "ui/platform/byte_text.h"
#include "ui/platform/clickable_label.h"
#include "ui/platform/colours.h"
#include "ui/platform/design_font.h"
#include "ui/platform/directory_list.h"
#include "ui/platform/drive_chooser.h"
#include "ui/platform/entry_field.h"
#include "ui/platform/file_list.h"
#include "ui/platform/focus_ring.h"
#include "ui/platform/group_box.h"
#include "ui/platform/image_box.h"
#include "ui/platform/input_gate.h"
#include "ui/platform/push_button.h"
#include "ui/platform/status_line.h"
#include "ui/platform/stop_signals.h"
#include "ui/platform/window_dialogs.h"

namespace ui {
namespace {

constexpr const char* kOpeningStatus = "Please choose the drive and directory first.";

const QString kNoteText = QStringLiteral(
    " Using Tabrin\n"
    "\n"
    " The digital camera will repeat the file names. Users have difficult to handle after certain period.\n"
    " This program is designed for renaming image files of a directory. Of course, you can use this program to "
    "work with other files too.\n"
    "\n"
    " To have a better management, copy the image files to a new folder. We suggest using the date.\n"
    " With this program, choose the Drive and Directory, press FILE HEADER and enter any header you prefer. Again, "
    "we suggest \n"
    "using the date.\n"
    "\n"
    " If you want to change the header or part of the name files in the directory, then click AMEND HEADER to "
    "proceed.\n"
    "\n"
    " If you want to change the name of a single file, then click on the file in the list. Display will be arranged "
    "for BMP and JPG.\n"
    "\n"
    " Remember to watch the indication in the Status Bar at the bottom.\n"
    "\n"
    " Email to ardeno.tabrin@example.com for enquiry.");

QString Text(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* NewLabel(const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The panels are opaque: the one on top hides those beneath it.
GroupBox* NewPanel(const QString& title, QWidget* parent) {
    auto* panel = new GroupBox(title, parent);
    panel->setAutoFillBackground(true);
    return panel;
}

// The tab stops among the children of `parent`, in their tab order.
std::vector<const ControlRow*> TabStops(std::string_view parent) {
    std::vector<const ControlRow*> stops;
    for (const ControlRow& entry : Controls())
        if (entry.parent == parent && entry.tab) stops.push_back(&entry);
    std::ranges::stable_sort(stops, {}, [](const ControlRow* entry) { return *entry->tab; });
    return stops;
}

// The list colour, cl3DLight, with the text colour of the palette that reads
// best on it: the palette's own list text does not go with this background.
void SetListColours(QWidget* list) {
    QPalette palette = list->palette();
    const QColor background = palette.color(QPalette::Midlight);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Text, ReadableTextOn(background, palette));
    list->setPalette(palette);
}

std::string StartDirectory(core::FileSystem& fs) {
    if (core::Outcome<std::string> start = fs.currentDirectory(); start.ok()) return std::move(start).value();
    return std::string(1, '/');  // the start directory has gone: begin at the root
}

}  // namespace

FormEnvironment SystemEnvironment(WindowDialogs& dialogs) {
    core::FileSystem& fs = core::SystemFileSystem();
    const std::string start = StartDirectory(fs);
    return FormEnvironment{
        .fs = fs,
        .dialogs = dialogs,
        .volumes = DiscoverVolumes(),
        .rediscoverVolumes = DiscoverVolumes,
        .startDirectory = start,
        .quit = [] { QCoreApplication::exit(0); },
        .endOnSignals = true,
    };
}

TFormTFHRNFMENU::TFormTFHRNFMENU(FormEnvironment environment)
    : env_(std::move(environment)), folder_(env_.fs, env_.volumes, env_.startDirectory) {
    setObjectName("FormTFHRNFMENU");
    setWindowTitle("Ardeno Tabrin 1.1");
    setFont(DesignFont(11));

    createControls();
    resize(800, 553);
    setUpTabOrder();
    batches_ =
        std::make_unique<BatchRunner>(env_.fs, *StatusBar1, [this](std::string_view text) { showMessage(text); });
    inputGate_ = new InputGate(*this, [this] { escape(); });
    inputGate_->letThrough(*ButtonEXIT);
    connectHandlers();
    if (env_.endOnSignals)
        connect(new StopSignals(this), &StopSignals::received, this, [this] {
            if (batchRunning())
                endAfterBatch();
            else
                env_.quit();
        });

    // At start the three file-system controls show the directory the
    // program was started in; the directory and count fields stay empty
    // until the first directory change. A start directory that cannot be
    // read is shown empty, with no batch offered on it; the first directory
    // change tells of such a directory.
    DirectoryListBox1->showFolder();
    offerBatchesOnlyIfListed();
    DirectoryListBox1->setFocus();
}

TFormTFHRNFMENU::~TFormTFHRNFMENU() {
    inputGate_->open();
    batches_.reset();  // a batch still running stops before the controls go
}

// Controls are created in the order of the control table on purpose: a
// later one covers an earlier one where they overlap (the change panel covers
// the header panel, the amend panel both, the note panel everything).
void TFormTFHRNFMENU::createControls() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 0, 800, 553);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFont(DesignFont(13));
    Panel1->setAutoFillBackground(true);
    UseTooltipColours(*Panel1);

    std::map<std::string_view, QWidget*> built{{"Panel1", Panel1}};
    for (const ControlRow& entry : Controls()) built[entry.name] = createControl(entry, built.at(entry.parent));
    for (const ControlRow& entry : Controls()) nameForScreenReaders(entry, built);
    takeControls();
    finishControls();
}

QWidget* TFormTFHRNFMENU::createControl(const ControlRow& entry, QWidget* parent) {
    QWidget* control = newControl(entry, parent);
    control->setObjectName(Text(entry.name));
    const DesignRect& r = entry.rect;
    if (qobject_cast<QLabel*>(control) != nullptr) {
        control->move(r.left, r.top);  // a label sizes itself to its caption
        control->adjustSize();
    } else {
        control->setGeometry(r.left, r.top, r.width, r.height);
    }
    if (!entry.visible) control->hide();
    return control;
}

QWidget* TFormTFHRNFMENU::newControl(const ControlRow& entry, QWidget* parent) {
    const QString caption = Text(entry.caption);
    switch (entry.kind) {
        case ControlKind::Image:
            return new ImageBox(parent);
        case ControlKind::Label:
            return NewLabel(caption, parent);
        case ControlKind::ClickableLabel:
            return new ClickableLabel(caption, parent);
        case ControlKind::DriveChooser:
            return new DriveChooser(parent, folder_, env_.rediscoverVolumes);
        case ControlKind::DirectoryList:
            return new DirectoryList(parent, folder_);
        case ControlKind::FileList:
            return new FileList(parent, folder_);
        case ControlKind::Button:
            return new PushButton(caption, PushButton::Cursor::Hand, parent);
        case ControlKind::Panel:
            return NewPanel(caption, parent);
        case ControlKind::ReadOnlyField:
            return new ReadOnlyField(parent);
        case ControlKind::EntryField:
            return new EntryField(parent);
        case ControlKind::Memo:
            return new QPlainTextEdit(parent);
        case ControlKind::StatusLine:
            return new StatusLine(parent);
    }
    throw std::logic_error("a control of no known kind");
}

// A control that shows no caption of its own is called after the label
// beside it, which also becomes its buddy: a screen reader announces the
// label with the control ("labelled by").
void TFormTFHRNFMENU::nameForScreenReaders(const ControlRow& entry, const std::map<std::string_view, QWidget*>& built) {
    QWidget* control = built.at(entry.name);
    if (!entry.label.empty()) {
        auto* label = qobject_cast<QLabel*>(built.at(entry.label));
        label->setBuddy(control);
        control->setAccessibleName(label->text());
    } else if (!entry.spokenName.empty()) {
        control->setAccessibleName(Text(entry.spokenName));
    } else {
        control->setAccessibleName(Text(entry.caption));
    }
}

// The handlers reach the controls by these members.
#define TAKE(control) Take(control, #control)
void TFormTFHRNFMENU::takeControls() {
    TAKE(Image1);
    TAKE(Label10);
    TAKE(Label11);
    TAKE(Label12);
    TAKE(Label13);
    TAKE(Label15);
    TAKE(Image3);
    TAKE(DirectoryListBox1);
    TAKE(DriveComboBox1);
    TAKE(FileListBox1);
    TAKE(ButtonEXIT);
    TAKE(GroupBox1);
    TAKE(Label2);
    TAKE(Label3);
    TAKE(Label1);
    TAKE(Edit1);
    TAKE(Edit2);
    TAKE(ButtonFILEHEADER);
    TAKE(MaskEdit1);
    TAKE(ButtonSTARTRENAME);
    TAKE(ButtonCANCELHEADER);
    TAKE(GroupBox2);
    TAKE(Label4);
    TAKE(Label6);
    TAKE(Edit3);
    TAKE(MaskEdit2);
    TAKE(ButtonCONFIRMCHANGE);
    TAKE(ButtonCANCELCHANGE);
    TAKE(ButtonAMENDHEADER);
    TAKE(GroupBox3);
    TAKE(Label5);
    TAKE(Label7);
    TAKE(Label8);
    TAKE(Label9);
    TAKE(Edit4);
    TAKE(Edit5);
    TAKE(MaskEdit3);
    TAKE(ButtonSTARTAMENDHEAD);
    TAKE(MaskEdit4);
    TAKE(ButtonCANCELAMENDHEAD);
    TAKE(StatusBar1);
    TAKE(GroupBox4);
    TAKE(Image2);
    TAKE(Label14);
    TAKE(Memo1);
    TAKE(ButtonCLOSEHELP);
}
#undef TAKE

template <class Control>
void TFormTFHRNFMENU::Take(Control*& member, const char* name) {
    member = findChild<Control*>(QString::fromLatin1(name));
    if (member == nullptr) throw std::logic_error(std::string("the window has no control ") + name);
}

// What the table does not say: pictures, the note, colours, one cursor.
void TFormTFHRNFMENU::finishControls() {
    Image1->setImage(LogoPicture());
    SetListColours(DirectoryListBox1);
    SetListColours(FileListBox1);
    for (QWidget* control : {static_cast<QWidget*>(DirectoryListBox1), static_cast<QWidget*>(FileListBox1),
                             static_cast<QWidget*>(DriveComboBox1)})
        ShowFocusRing(*control);
    ButtonCLOSEHELP->unsetCursor();
    Memo1->setPlainText(kNoteText);
    Memo1->setTabChangesFocus(true);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the note wraps at the border
}

// Tab goes through the controls of Panel1 in their tab order, and into each
// panel through its own controls in theirs.
void TFormTFHRNFMENU::setUpTabOrder() {
    std::vector<QWidget*> order;
    const auto add = [&](const ControlRow* entry) { order.push_back(findChild<QWidget*>(Text(entry->name))); };
    for (const ControlRow* entry : TabStops("Panel1")) {
        if (entry->kind != ControlKind::Panel) add(entry);
        for (const ControlRow* inner : TabStops(entry->name)) add(inner);
    }
    for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

template <class Sender, class Signal>
void TFormTFHRNFMENU::wire(Sender* sender, Signal signal, void (TFormTFHRNFMENU::*handler)(), DuringBatch duringBatch) {
    connect(sender, signal, this,
            [this, handler, duringBatch] { handle([this, handler] { (this->*handler)(); }, duringBatch); });
}

void TFormTFHRNFMENU::connectHandlers() {
    wire(ButtonEXIT, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonEXITClick, DuringBatch::Runs);
    wire(Label15, &ClickableLabel::clicked, &TFormTFHRNFMENU::Label15Click);
    wire(Image1, &ImageBox::clicked, &TFormTFHRNFMENU::Image1Click);
    wire(ButtonCLOSEHELP, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCLOSEHELPClick);

    wire(DriveComboBox1, &DriveChooser::changed, &TFormTFHRNFMENU::DriveComboBox1Change);
    connect(DirectoryListBox1, &DirectoryList::changed, this,
            [this](const std::string& directory) { handle([&] { DirectoryListBox1Change(directory); }); });
    wire(ButtonFILEHEADER, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonFILEHEADERClick);
    wire(MaskEdit1, &EntryField::exited, &TFormTFHRNFMENU::MaskEdit1Exit);
    wire(ButtonSTARTRENAME, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonSTARTRENAMEClick);
    wire(ButtonCANCELHEADER, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCANCELHEADERClick);

    wire(ButtonAMENDHEADER, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonAMENDHEADERClick);
    wire(MaskEdit3, &EntryField::exited, &TFormTFHRNFMENU::MaskEdit3Exit);
    wire(MaskEdit4, &EntryField::exited, &TFormTFHRNFMENU::MaskEdit4Exit);
    wire(ButtonSTARTAMENDHEAD, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonSTARTAMENDHEADClick);
    wire(ButtonCANCELAMENDHEAD, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCANCELAMENDHEADClick);

    wire(FileListBox1, &FileList::selectionClicked, &TFormTFHRNFMENU::FileListBox1Click);
    wire(MaskEdit2, &EntryField::exited, &TFormTFHRNFMENU::MaskEdit2Exit);
    wire(ButtonCONFIRMCHANGE, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCONFIRMCHANGEClick);
    wire(ButtonCANCELCHANGE, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCANCELCHANGEClick);

    // All four entry fields share one key handler.
    for (EntryField* field : {MaskEdit1, MaskEdit2, MaskEdit3, MaskEdit4})
        field->setKeyPressHandler(
            [this](EntryField& sender, QKeyEvent& key) { return MaskEdit1KeyPress(sender, key); });

    // The keyboard's way to the note, and out of whatever is open on top.
    wire(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, &TFormTFHRNFMENU::Label15Click);
    wire(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, &TFormTFHRNFMENU::escape,
         DuringBatch::Runs);
}

// Esc stops a running batch after the file in hand; else it closes what
// lies on top: the note panel, else the CANCEL of the amend panel, the
// change panel or the header panel.
void TFormTFHRNFMENU::escape() {
    if (batchRunning()) {
        batches_->stop();
        return;
    }
    if (GroupBox4->isVisible()) {
        ButtonCLOSEHELP->click();  // the note leaves the working view as it was, its fields too
        return;
    }
    for (PushButton* button : {ButtonCANCELAMENDHEAD, ButtonCANCELCHANGE, ButtonCANCELHEADER}) {
        if (!button->isVisible()) continue;
        // As a click does, the button takes the focus first, so that the
        // field being left is committed before its panel closes.
        button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        return;
    }
}

void TFormTFHRNFMENU::handle(const std::function<void()>& handler, DuringBatch duringBatch) {
    if (batchRunning() && duringBatch == DuringBatch::Dropped) return;
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorReport(QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorReport("Unknown error");
    }
}

void TFormTFHRNFMENU::Messages::show(std::string_view text) { form_.showMessage(text); }

// The window gets the focus back when a dialog closes, and that is an
// activation: it runs here, before the handler that showed the dialog goes
// on, never later from the window system's own activation event.
void TFormTFHRNFMENU::showMessage(std::string_view text) {
    env_.dialogs.showMessage(*this, DisplayText(text));
    FormActivate();
}

// The platform's error report is not one of the program's dialogs: closing
// it does not run the activation, and the status line and the fields stay
// as the handler left them.
void TFormTFHRNFMENU::showErrorReport(const QString& message) {
    env_.dialogs.showErrorReport(*this, ErrorReportText(message));
}

void TFormTFHRNFMENU::setStatus(const QString& text) { StatusBar1->setStatus(text); }

core::Services TFormTFHRNFMENU::services() { return core::Services{env_.fs, messages_}; }

void TFormTFHRNFMENU::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_ || event->spontaneous()) return;
    shownOnce_ = true;
    FormActivate();
}

void TFormTFHRNFMENU::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Panel1->setGeometry(rect());  // the panel fills the window
}

// The window gets the screen's size where the platform leaves its size to
// the program; the controls follow the screen's height everywhere.
void TFormTFHRNFMENU::FormActivate() {
    ApplyLayout(*this, placement_.screenSize().height());
    // The status line and the note panel reach down to the window's bottom:
    // the client area must hold them.
    placement_.fillScreen(std::max(StatusBar1->geometry().bottom(), GroupBox4->geometry().bottom()) + 1);
    setStatus(kOpeningStatus);
}

bool TFormTFHRNFMENU::batchRunning() const { return batches_->running(); }

void TFormTFHRNFMENU::startBatch(std::function<core::RenameReport(core::Services, core::DirectoryListing&)> work,
                                 std::function<void(const core::RenameReport&)> done) {
    inputGate_->close();
    batches_->start(folder_.workingCopy(), std::move(work),
                    [this, done = std::move(done)](core::DirectoryListing renamed, const core::RenameReport& report) {
                        folder_.takeBack(std::move(renamed), report);
                        inputGate_->open();
                        handle([&] { done(report); });
                        emit batchEnded();
                        if (endAfterBatch_) env_.quit();
                    });
}

void TFormTFHRNFMENU::endAfterBatch() {
    endAfterBatch_ = true;
    batches_->stop();
}

// The window's close button: during a batch, as END.
void TFormTFHRNFMENU::closeEvent(QCloseEvent* event) {
    if (!batchRunning()) return QWidget::closeEvent(event);
    event->ignore();
    endAfterBatch();
}

void TFormTFHRNFMENU::ButtonEXITClick() {
    if (batchRunning()) return endAfterBatch();
    env_.quit();
}

void TFormTFHRNFMENU::Label15Click() { showNotePanel(); }

void TFormTFHRNFMENU::Image1Click() { showNotePanel(); }

void TFormTFHRNFMENU::showNotePanel() {
    // The rules picture is drawn when first needed, not at start-up.
    if (Image2->image().isNull()) Image2->setImage(FileNameRulesPicture());
    GroupBox4->show();
}

void TFormTFHRNFMENU::ButtonCLOSEHELPClick() { GroupBox4->hide(); }

}  // namespace ui
