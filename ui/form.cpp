// The window's controls, its activation, the note panel and the end. The
// handlers of the three panels are in form_handlers.cpp.

#include "form.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <exception>

#include "pictures.h"
#include "platform/byte_text.h"
#include "platform/clickable_label.h"
#include "platform/design_font.h"
#include "platform/directory_list.h"
#include "platform/drive_chooser.h"
#include "platform/entry_field.h"
#include "platform/file_list.h"
#include "platform/group_box.h"
#include "platform/image_box.h"
#include "platform/push_button.h"
#include "platform/status_line.h"
#include "platform/window_dialogs.h"
#include "ui/layout/apply_layout.h"

namespace ui {
namespace {

constexpr const char* kOpeningStatus = "Please choose the drive and directory first.";
// Where the window stands; activation gives it the screen's size, not a place.
constexpr QPoint kDesignPosition(1, 0);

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

template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// A label sizes itself to its caption; only its position is designed.
QLabel* Caption(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    label->adjustSize();
    return label;
}

PushButton* Button(QWidget* parent, const char* name, const char* caption, int left, int top, int width, int height,
                   PushButton::Cursor cursor = PushButton::Cursor::Hand) {
    return Place(new PushButton(QString::fromLatin1(caption), cursor, parent), name, left, top, width, height);
}

// The panels are opaque: the one on top hides those beneath it.
GroupBox* Panel(QWidget* parent, const char* name, const char* title, int left, int top, int width, int height) {
    auto* panel = Place(new GroupBox(QString::fromLatin1(title), parent), name, left, top, width, height);
    panel->setAutoFillBackground(true);
    return panel;
}

void SetBase(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colour);
    control->setPalette(palette);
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
    };
}

TFormTFHRNFMENU::TFormTFHRNFMENU(FormEnvironment environment)
    : env_(std::move(environment)), volumes_(env_.volumes, env_.startDirectory) {
    setObjectName("FormTFHRNFMENU");
    setWindowTitle("Ardeno Tabrin 1.1");
    setFont(DesignFont(11));

    createControls();
    move(kDesignPosition);
    resize(800, 553);
    setUpTabOrder();
    connectHandlers();
    connect(&frameCheck_, &QTimer::timeout, this, &TFormTFHRNFMENU::checkFrame);

    // At start the three file-system controls show the directory the
    // program was started in; the directory and count fields stay empty
    // until the first directory change.
    DriveComboBox1->showVolumeOf(env_.startDirectory);
    DirectoryListBox1->showDirectory(env_.startDirectory);
    core::Ignore(FileListBox1->setDirectory(env_.startDirectory), "an unreadable start directory is shown empty");
    DirectoryListBox1->setFocus();
}

TFormTFHRNFMENU::~TFormTFHRNFMENU() = default;

// Controls are created in this order on purpose: a later one covers an
// earlier one where they overlap (the change panel covers the header panel,
// the amend panel both, the note panel everything).
void TFormTFHRNFMENU::createControls() {
    Panel1 = Place(new QFrame(this), "Panel1", 0, 0, 800, 553);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFont(DesignFont(13));
    Panel1->setAutoFillBackground(true);
    QPalette tooltipColours = Panel1->palette();
    tooltipColours.setColor(QPalette::Window, tooltipColours.color(QPalette::ToolTipBase));
    Panel1->setPalette(tooltipColours);

    Image1 = Place(new ImageBox(Panel1), "Image1", 696, 8, 80, 28);
    Image1->setImage(LogoPicture());
    Label10 = Caption(Panel1, "Label10", "CHOOSE DRIVE", 16, 6);
    Label11 = Caption(Panel1, "Label11", "CHOOSE DIRECTORY", 16, 48);
    Label12 = Caption(Panel1, "Label12", "CHOOSE A FILE TO RENAME", 218, 24);
    Label13 = Caption(Panel1, "Label13", "FOR CHANGING PART OF HEADER OF FILES", 480, 424);
    Label15 = new ClickableLabel("NOTE", Panel1);
    Label15->setObjectName("Label15");
    Label15->move(728, 48);
    Image3 = Place(new ImageBox(Panel1), "Image3", 472, 8, 137, 137);
    Image3->hide();

    const QColor listColour = palette().color(QPalette::Midlight);
    DirectoryListBox1 = Place(new DirectoryList(Panel1, env_.fs, volumes_), "DirectoryListBox1", 16, 68, 193, 450);
    SetBase(DirectoryListBox1, listColour);
    DriveComboBox1 =
        Place(new DriveChooser(Panel1, volumes_, env_.rediscoverVolumes), "DriveComboBox1", 16, 24, 145, 22);
    FileListBox1 = Place(new FileList(Panel1, env_.fs), "FileListBox1", 218, 44, 250, 473);
    SetBase(FileListBox1, listColour);
    ButtonEXIT = Button(Panel1, "ButtonEXIT", "END", 664, 472, 90, 32);

    createHeaderPanel();
    createChangePanel();
    ButtonAMENDHEADER = Button(Panel1, "ButtonAMENDHEADER", "AMEND HEADER", 480, 384, 120, 32);
    createAmendPanel();

    StatusBar1 = Place(new StatusLine(Panel1), "StatusBar1", 1, 533, 798, 19);
    createNotePanel();
}

void TFormTFHRNFMENU::createHeaderPanel() {
    GroupBox1 = Panel(Panel1, "GroupBox1", "Add file header to all files in the directory", 480, 144, 305, 225);
    Label2 = Caption(GroupBox1, "Label2", "Directory", 16, 24);
    Label3 = Caption(GroupBox1, "Label3", "File count", 16, 78);
    Label1 = Caption(GroupBox1, "Label1", "File Name Header", 16, 168);
    Edit1 = Place(new ReadOnlyField(GroupBox1), "Edit1", 16, 48, 273, 24);
    Edit2 = Place(new ReadOnlyField(GroupBox1), "Edit2", 16, 96, 57, 24);
    ButtonFILEHEADER = Button(GroupBox1, "ButtonFILEHEADER", "FILE HEADER", 16, 128, 120, 32);
    MaskEdit1 = Place(new EntryField(GroupBox1), "MaskEdit1", 16, 190, 121, 24);
    MaskEdit1->hide();
    ButtonSTARTRENAME = Button(GroupBox1, "ButtonSTARTRENAME", "START RENAME", 160, 182, 120, 32);
    ButtonSTARTRENAME->hide();
    ButtonCANCELHEADER = Button(GroupBox1, "ButtonCANCELHEADER", "CANCEL", 160, 128, 120, 32);
    ButtonCANCELHEADER->hide();
}

void TFormTFHRNFMENU::createChangePanel() {
    GroupBox2 = Panel(Panel1, "GroupBox2", "Change filename", 480, 144, 305, 225);
    GroupBox2->hide();
    Label4 = Caption(GroupBox2, "Label4", "Original Filename with Drive and Directory", 16, 24);
    Label6 = Caption(GroupBox2, "Label6", "New File Name (Drive, Directory not needed)", 16, 80);
    Edit3 = Place(new ReadOnlyField(GroupBox2), "Edit3", 16, 48, 273, 24);
    MaskEdit2 = Place(new EntryField(GroupBox2), "MaskEdit2", 16, 102, 265, 24);
    ButtonCONFIRMCHANGE = Button(GroupBox2, "ButtonCONFIRMCHANGE", "CONFIRM", 160, 134, 120, 32);
    ButtonCONFIRMCHANGE->hide();
    ButtonCANCELCHANGE = Button(GroupBox2, "ButtonCANCELCHANGE", "CANCEL", 160, 176, 120, 32);
}

void TFormTFHRNFMENU::createAmendPanel() {
    GroupBox3 = Panel(Panel1, "GroupBox3", "Amend file header to all files in chosen directory", 479, 152, 305, 305);
    GroupBox3->hide();
    Label5 = Caption(GroupBox3, "Label5", "Directory", 16, 24);
    Label7 = Caption(GroupBox3, "Label7", "File count", 16, 78);
    Label8 = Caption(GroupBox3, "Label8", "REPLACE BY ", 16, 176);
    Label9 = Caption(GroupBox3, "Label9", "FIND WORD", 16, 136);
    Edit4 = Place(new ReadOnlyField(GroupBox3), "Edit4", 16, 48, 273, 24);
    Edit5 = Place(new ReadOnlyField(GroupBox3), "Edit5", 16, 96, 57, 24);
    MaskEdit3 = Place(new EntryField(GroupBox3), "MaskEdit3", 136, 134, 121, 24);
    ButtonSTARTAMENDHEAD = Button(GroupBox3, "ButtonSTARTAMENDHEAD", "START RENAME", 152, 214, 120, 32);
    ButtonSTARTAMENDHEAD->hide();
    MaskEdit4 = Place(new EntryField(GroupBox3), "MaskEdit4", 136, 174, 121, 24);
    MaskEdit4->hide();
    ButtonCANCELAMENDHEAD = Button(GroupBox3, "ButtonCANCELAMENDHEAD", "CANCEL", 152, 256, 120, 32);
}

void TFormTFHRNFMENU::createNotePanel() {
    GroupBox4 = Panel(Panel1, "GroupBox4", "Ardeno Tabrin Note", 0, 0, 800, 553);
    GroupBox4->hide();
    Image2 = Place(new ImageBox(GroupBox4), "Image2", 16, 328, 545, 201);
    Label14 = Caption(GroupBox4, "Label14", "EXTRACT FROM WINDOWS HELP INFO ABOUT FILENAME", 16, 312);
    Memo1 = Place(new QPlainTextEdit(kNoteText, GroupBox4), "Memo1", 16, 24, 769, 281);
    Memo1->setTabChangesFocus(true);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the note wraps at the border
    ButtonCLOSEHELP = Button(GroupBox4, "ButtonCLOSEHELP", "CLOSE", 640, 504, 90, 32, PushButton::Cursor::Arrow);
}

// Tab goes through the controls of Panel1 in their tab order, and into each
// panel through its own controls in theirs.
void TFormTFHRNFMENU::setUpTabOrder() {
    QWidget* const order[] = {
        DirectoryListBox1,
        DriveComboBox1,
        FileListBox1,
        ButtonEXIT,
        ButtonFILEHEADER,
        MaskEdit1,
        ButtonSTARTRENAME,
        ButtonCANCELHEADER,
        MaskEdit2,
        ButtonCONFIRMCHANGE,
        ButtonCANCELCHANGE,
        ButtonAMENDHEADER,
        MaskEdit3,
        MaskEdit4,
        ButtonSTARTAMENDHEAD,
        ButtonCANCELAMENDHEAD,
        Memo1,
        ButtonCLOSEHELP,
    };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

template <class Sender, class Signal>
void TFormTFHRNFMENU::wire(Sender* sender, Signal signal, void (TFormTFHRNFMENU::*handler)()) {
    connect(sender, signal, this, [this, handler] { handle(handler); });
}

void TFormTFHRNFMENU::connectHandlers() {
    wire(ButtonEXIT, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonEXITClick);
    wire(Label15, &ClickableLabel::clicked, &TFormTFHRNFMENU::Label15Click);
    wire(Image1, &ImageBox::clicked, &TFormTFHRNFMENU::Image1Click);
    wire(ButtonCLOSEHELP, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCLOSEHELPClick);

    wire(DriveComboBox1, &DriveChooser::changed, &TFormTFHRNFMENU::DriveComboBox1Change);
    wire(DirectoryListBox1, &DirectoryList::changed, &TFormTFHRNFMENU::DirectoryListBox1Change);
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
}

void TFormTFHRNFMENU::handle(void (TFormTFHRNFMENU::*handler)()) {
    try {
        (this->*handler)();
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

void TFormTFHRNFMENU::showErrorReport(const QString& message) {
    env_.dialogs.showErrorReport(*this, ErrorReportText(message));
    FormActivate();
}

void TFormTFHRNFMENU::setStatus(const QString& text) { StatusBar1->setStatus(text); }

core::Services TFormTFHRNFMENU::services() { return core::Services{env_.fs, messages_}; }

void TFormTFHRNFMENU::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_ || event->spontaneous()) return;
    shownOnce_ = true;
    FormActivate();
    // The window manager frames the window some time after it is shown and
    // does not always say so by an event: look again every tenth of a
    // second, for a few seconds at most, until the frame stands right.
    frameChecksLeft_ = 30;
    frameCheck_.start(100);
}

// The first activation sizes the window as it is shown, before the window
// manager has put its frame around it, so the frame then sticks out of the
// screen and the manager pushes the title bar above its top edge. Once the
// frame is known, the window is fitted to the screen with it and put back at
// its place; afterwards the user's own moves and resizes are left alone.
bool TFormTFHRNFMENU::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    const QEvent::Type type = event->type();
    const bool fromWindowSystem =
        event->spontaneous() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate);
    if (frameCheck_.isActive() && fromWindowSystem) checkFrame();
    return handled;
}

void TFormTFHRNFMENU::checkFrame() {
    if (fitFrameToScreen() || --frameChecksLeft_ <= 0) frameCheck_.stop();
}

bool TFormTFHRNFMENU::fitFrameToScreen() {
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (frame == client || screen() == nullptr) return false;  // no frame yet
    const QRect wanted(kDesignPosition, screen()->size());
    if (frame == wanted) return true;
    // The client area inside a frame that covers `wanted`.
    windowHandle()->setGeometry(wanted.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                                client.right() - frame.right(), client.bottom() - frame.bottom()));
    return false;
}

void TFormTFHRNFMENU::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Panel1->setGeometry(rect());  // the panel fills the window
}

void TFormTFHRNFMENU::FormActivate() {
    const QScreen* screen = this->screen();
    ApplyLayout(*this, screen ? screen->size() : QSize(800, 600));
    setStatus(kOpeningStatus);
}

void TFormTFHRNFMENU::ButtonEXITClick() { env_.quit(); }

void TFormTFHRNFMENU::Label15Click() { showNotePanel(); }

void TFormTFHRNFMENU::Image1Click() { showNotePanel(); }

void TFormTFHRNFMENU::showNotePanel() {
    // The rules picture is drawn when first needed, not at start-up.
    if (Image2->image().isNull()) Image2->setImage(FileNameRulesPicture());
    GroupBox4->show();
}

void TFormTFHRNFMENU::ButtonCLOSEHELPClick() { GroupBox4->hide(); }

}  // namespace ui
