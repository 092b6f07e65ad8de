// The window: its activation, its batches, the note panel and the end. Its
// controls are built in form_controls.cpp; the handlers of the three panels
// are in form_handlers.cpp.

#include "ui/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <utility>

#include "ui/layout/apply_layout.h"
#include "ui/pictures.h"
#include "ui/platform/byte_text.h"
#include "ui/platform/clickable_label.h"
#include "ui/platform/design_font.h"
#include "ui/platform/directory_list.h"
#include "ui/platform/drive_chooser.h"
#include "ui/platform/entry_field.h"
#include "ui/platform/file_list.h"
#include "ui/platform/group_box.h"
#include "ui/platform/image_box.h"
#include "ui/platform/input_gate.h"
#include "ui/platform/push_button.h"
#include "ui/platform/status_line.h"
#include "ui/platform/stop_signals.h"
#include "ui/platform/texts.h"
#include "ui/platform/window_dialogs.h"
#include "ui/preview/loader.h"

namespace ui {
namespace {

// How long END waits for a batch to finish the file in hand before the
// program ends all the same: a volume that stops answering must not hold
// the end.
constexpr std::chrono::milliseconds kEndGrace{500};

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
    : env_(std::move(environment)),
      controller_({.fs = env_.fs,
                   .volumes = env_.volumes,
                   .rediscoverVolumes = env_.rediscoverVolumes,
                   .startDirectory = env_.startDirectory,
                   .loadPreview = env_.loadPreview,
                   .showMessage = [this](std::string_view text) { showMessage(text); }}) {
    setObjectName("FormTFHRNFMENU");
    setWindowTitle(texts::Status(texts::kTitle) + QStringLiteral(" " PROGRAM_VERSION));
    setFont(DesignFont(11));

    createControls();
    resize(800, 553);
    setUpTabOrder();
    inputGate_ = new InputGate(*this, [this] { escape(); });
    inputGate_->letThrough(*controls_.ButtonEXIT);
    connectHandlers();
    connectJobs();
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, &TFormTFHRNFMENU::keepFocusInNote);
    if (env_.endOnSignals)
        connect(new StopSignals(this), &StopSignals::received, this, &TFormTFHRNFMENU::ButtonEXITClick);

    // At start the three file-system controls show the directory the
    // program was started in, read as the first job; the directory and
    // count fields stay empty until the first directory change. A start
    // directory that cannot be read is shown empty, with no batch offered
    // on it; the first directory change tells of such a directory.
    // The window shows with the folder read, unless the volume is slow to
    // answer: it then shows at once, and the read goes on as any other.
    controls_.DirectoryListBox1->showFolder();
    controls_.DirectoryListBox1->setFocus();
    controller_.readStartDirectory();
}

// The controller goes before the controls: a preview still loading is shown
// no more, and a batch still running stops after the file in hand.
TFormTFHRNFMENU::~TFormTFHRNFMENU() {
    disconnect(focusWatch_);  // the controls' focus changes as they go are none of the note's
    inputGate_->open();
}

bool TFormTFHRNFMENU::settled() const { return controller_.settled(); }

bool TFormTFHRNFMENU::previewPending() const { return controller_.previews().pending(); }

template <class Sender, class Signal>
void TFormTFHRNFMENU::wire(Sender* sender, Signal signal, void (TFormTFHRNFMENU::*handler)(), DuringJob duringJob) {
    connect(sender, signal, this,
            [this, handler, duringJob] { handle([this, handler] { (this->*handler)(); }, duringJob); });
}

void TFormTFHRNFMENU::connectHandlers() {
    const FormControls& c = controls_;
    wire(c.ButtonEXIT, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonEXITClick, DuringJob::Runs);
    wire(c.Label15, &ClickableLabel::clicked, &TFormTFHRNFMENU::Label15Click);
    wire(c.Image1, &ImageBox::clicked, &TFormTFHRNFMENU::Image1Click);
    wire(c.ButtonCLOSEHELP, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCLOSEHELPClick);

    wire(c.DriveComboBox1, &DriveChooser::changed, &TFormTFHRNFMENU::DriveComboBox1Change);
    connect(c.DirectoryListBox1, &DirectoryList::changed, this,
            [this](const std::string& directory) { handle([&] { DirectoryListBox1Change(directory); }); });
    wire(c.ButtonFILEHEADER, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonFILEHEADERClick);
    wire(c.MaskEdit1, &EntryField::exited, &TFormTFHRNFMENU::MaskEdit1Exit);
    wire(c.ButtonSTARTRENAME, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonSTARTRENAMEClick);
    wire(c.ButtonCANCELHEADER, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCANCELHEADERClick);

    wire(c.ButtonAMENDHEADER, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonAMENDHEADERClick);
    wire(c.MaskEdit3, &EntryField::exited, &TFormTFHRNFMENU::MaskEdit3Exit);
    wire(c.MaskEdit4, &EntryField::exited, &TFormTFHRNFMENU::MaskEdit4Exit);
    wire(c.ButtonSTARTAMENDHEAD, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonSTARTAMENDHEADClick);
    wire(c.ButtonCANCELAMENDHEAD, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCANCELAMENDHEADClick);

    wire(c.FileListBox1, &FileList::selectionClicked, &TFormTFHRNFMENU::FileListBox1Click);
    wire(c.MaskEdit2, &EntryField::exited, &TFormTFHRNFMENU::MaskEdit2Exit);
    wire(c.ButtonCONFIRMCHANGE, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCONFIRMCHANGEClick);
    wire(c.ButtonCANCELCHANGE, &QPushButton::clicked, &TFormTFHRNFMENU::ButtonCANCELCHANGEClick);
    preview::Loader* previews = &controller_.previews();
    connect(previews, &preview::Loader::standIn, this,
            [this](const std::string&, const QImage& picture) { handle([&] { ShowStandIn(picture); }); });
    connect(previews, &preview::Loader::loaded, this, [this](const std::string&, const preview::Picture& outcome) {
        handle([&] { ShowPreview(outcome); });
        emit previewEnded();
    });

    // All four entry fields share one key handler.
    for (EntryField* field : {c.MaskEdit1, c.MaskEdit2, c.MaskEdit3, c.MaskEdit4})
        field->setKeyPressHandler(
            [this](EntryField& sender, QKeyEvent& key) { return MaskEdit1KeyPress(sender, key); });

    // The keyboard's way to the note, and out of whatever is open on top.
    wire(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, &TFormTFHRNFMENU::Label15Click);
    wire(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, &TFormTFHRNFMENU::escape,
         DuringJob::Runs);
}

// Esc stops a directory read at once and a batch after the file in hand;
// else it closes what lies on top: the note panel, else the CANCEL of the
// amend panel, the change panel or the header panel.
void TFormTFHRNFMENU::escape() {
    if (jobRunning()) return controller_.stop();
    if (controls_.GroupBox4->isVisible()) {
        controls_.ButtonCLOSEHELP->click();  // the note leaves the working view as it was, its fields too
        return;
    }
    const FormControls& c = controls_;
    for (PushButton* button : {c.ButtonCANCELAMENDHEAD, c.ButtonCANCELCHANGE, c.ButtonCANCELHEADER}) {
        if (!button->isVisible()) continue;
        // As a click does, the button takes the focus first, so that the
        // field being left is committed before its panel closes.
        button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        // The change panel came from the file list: the keyboard goes back
        // there, to choose the next file.
        if (button == c.ButtonCANCELCHANGE) c.FileListBox1->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void TFormTFHRNFMENU::handle(const std::function<void()>& handler, DuringJob duringJob) {
    if (jobRunning() && duringJob == DuringJob::Dropped) return;
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorReport(QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorReport(texts::Status(texts::kUnknownError));
    }
}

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

void TFormTFHRNFMENU::setStatus(const QString& text) { controls_.StatusBar1->setStatus(text); }

void TFormTFHRNFMENU::setStatus(std::string_view text) { setStatus(texts::Status(text)); }

void TFormTFHRNFMENU::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_ || event->spontaneous()) return;
    shownOnce_ = true;
    FormActivate();
}

void TFormTFHRNFMENU::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controls_.Panel1->setGeometry(rect());  // the panel fills the window
}

// The window gets the screen's size where the platform leaves its size to
// the program; the controls follow the screen's height, or the window's
// where it gets less (layOut).
void TFormTFHRNFMENU::FormActivate() {
    placement_.fillScreen();
    setStatus(texts::kOpening);
}

// The status line and the note panel reach down to the window's bottom: the
// client area must hold them.
int TFormTFHRNFMENU::layOut(geometry::Scale scale) {
    layout::ApplyLayout(*this, scale);
    return std::max(controls_.StatusBar1->geometry().bottom(), controls_.GroupBox4->geometry().bottom()) + 1;
}

// ---- Jobs ------------------------------------------------------------------

// A batch's progress and a long read's time show at once; a job's end shows
// its outcome once the window takes input again. The drive chooser shows
// the volumes found afresh whenever they come in.
void TFormTFHRNFMENU::connectJobs() {
    const FolderController* jobs = &controller_;
    connect(jobs, &FolderController::jobStarted, inputGate_, &InputGate::close);
    connect(jobs, &FolderController::progress, this,
            [this](std::size_t done, std::size_t total) { setStatus(texts::Renaming(done, total)); });
    connect(jobs, &FolderController::stillReading, this,
            [this](std::chrono::seconds taken) { setStatus(texts::Reading(taken)); });
    connect(jobs, &FolderController::startDirectoryRead, this, [this] { afterJob([this] { startDirectoryRead(); }); });
    connect(jobs, &FolderController::opened, this,
            [this](const std::string& directory, core::Result opened, Opening opening) {
                afterJob([&] { folderOpened(directory, opened, opening); });
            });
    connect(jobs, &FolderController::readStopped, this, [this] { afterJob([this] { readStopped(); }); });
    connect(jobs, &FolderController::headerAdded, this,
            [this](const core::RenameReport& report) { afterJob([&] { headerRenamed(report); }); });
    connect(jobs, &FolderController::wordReplaced, this,
            [this](const core::RenameReport& report) { afterJob([&] { wordReplaced(report); }); });
    connect(jobs, &FolderController::fileRenamed, this,
            [this](const core::RenameReport& report) { afterJob([&] { fileRenamed(report); }); });
    connect(controls_.DriveComboBox1, &DriveChooser::opening, jobs, &FolderController::rediscoverVolumes);
    connect(jobs, &FolderController::volumesFound, controls_.DriveComboBox1, &DriveChooser::showVolumes);
}

void TFormTFHRNFMENU::afterJob(const std::function<void()>& shows) {
    inputGate_->open();
    handle(shows);
    emit jobEnded();
}

void TFormTFHRNFMENU::quit() {
    if (std::exchange(quitAsked_, true)) return;
    env_.quit();
}

// The window's close button is END: the window stays up until the program
// ends, which takes it away.
void TFormTFHRNFMENU::closeEvent(QCloseEvent* event) {
    event->ignore();
    ButtonEXITClick();
}

// END while a job runs stops it, and its end ends the program; a batch
// finishes the file in hand first, for at most a moment: the program does
// not wait for a volume to end.
void TFormTFHRNFMENU::ButtonEXITClick() {
    if (!jobRunning()) return quit();
    connect(this, &TFormTFHRNFMENU::jobEnded, this, &TFormTFHRNFMENU::quit, Qt::SingleShotConnection);
    QTimer::singleShot(kEndGrace, this, &TFormTFHRNFMENU::quit);
    controller_.stop();
}

void TFormTFHRNFMENU::Label15Click() { showNotePanel(); }

void TFormTFHRNFMENU::Image1Click() { showNotePanel(); }

// The note covers the working view, so it takes the keyboard while it
// shows. The focus moves into it as into a popup: a field being typed in is
// not left, and takes up where it stopped at CLOSE.
void TFormTFHRNFMENU::showNotePanel() {
    // The rules picture is drawn when first needed, not at start-up.
    ImageBox& rules = *controls_.Image2;
    if (rules.image().isNull()) rules.setImage(FileNameRulesPicture());
    if (noteHoldsFocus_) return;
    focusBeforeNote_ = focusWidget();
    noteHoldsFocus_ = true;
    controls_.GroupBox4->show();
    controls_.Memo1->setFocus(Qt::PopupFocusReason);
}

// A control under the note that takes the focus meanwhile (a picture that
// came in asks for the new name) gets it at CLOSE instead.
void TFormTFHRNFMENU::keepFocusInNote(QWidget* old, QWidget* now) {
    if (!noteHoldsFocus_ || now == nullptr || now->window() != this || controls_.GroupBox4->isAncestorOf(now)) return;
    focusBeforeNote_ = now;
    QWidget* inNote = old != nullptr && controls_.GroupBox4->isAncestorOf(old) ? old : controls_.Memo1;
    inNote->setFocus(Qt::PopupFocusReason);
}

// While the note shows, Tab and Shift+Tab go round its own controls.
bool TFormTFHRNFMENU::focusNextPrevChild(bool next) {
    if (!noteHoldsFocus_) return QWidget::focusNextPrevChild(next);
    if (QWidget* from = focusWidget(); from != nullptr)
        if (QWidget* to = TabStopAfter(*from, *controls_.GroupBox4, next))
            to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The focus goes back before the note hides: hiding the control that has
// the focus would send it on to the next one.
void TFormTFHRNFMENU::ButtonCLOSEHELPClick() {
    noteHoldsFocus_ = false;
    if (QWidget* back = std::exchange(focusBeforeNote_, nullptr); back != nullptr && back->isVisible())
        back->setFocus(Qt::PopupFocusReason);
    controls_.GroupBox4->hide();
}

}  // namespace ui
