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
// How long the start waits for the start directory's read before the
// window shows.
constexpr std::chrono::milliseconds kStartRead{300};
// A directory read shows its time in the status line once it has lasted
// this long, then every second.
constexpr std::chrono::milliseconds kQuietRead{500};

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
    : env_(std::move(environment)), folder_(env_.volumes, env_.startDirectory) {
    setObjectName("FormTFHRNFMENU");
    setWindowTitle(texts::Status(texts::kTitle) + QStringLiteral(" " PROGRAM_VERSION));
    setFont(DesignFont(11));

    createControls();
    resize(800, 553);
    setUpTabOrder();
    jobs_ = std::make_unique<JobRunner>(
        env_.fs, [line = controls_.StatusBar1] { return std::make_unique<StatusProgress>(*line); },
        [this](std::string_view text) { showMessage(text); });
    readClock_ = new QTimer(this);
    connect(readClock_, &QTimer::timeout, this, &TFormTFHRNFMENU::showReadTime);
    previews_ = std::make_unique<preview::Loader>(env_.loadPreview);
    inputGate_ = new InputGate(*this, [this] { escape(); });
    inputGate_->letThrough(*controls_.ButtonEXIT);
    connectHandlers();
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
    startJob<FolderRead>(
        JobKind::Read,
        [directory = env_.startDirectory](core::Services services) {
            return ReadFolder(services.fs, directory, core::DirectoryListing{directory, {}, nullptr});
        },
        [this](FolderRead read) { startFolderRead(std::move(read)); });
    jobs_->waitFor(job_->id, kStartRead);
}

TFormTFHRNFMENU::~TFormTFHRNFMENU() {
    disconnect(focusWatch_);  // the controls' focus changes as they go are none of the note's
    previews_.reset();        // a preview still loading is left to end on its own, and shown no more
    inputGate_->open();
    jobs_.reset();  // a batch still running stops before the controls go
}

bool TFormTFHRNFMENU::settled() const { return jobs_->settled(); }

bool TFormTFHRNFMENU::previewPending() const { return previews_->pending(); }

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
    connect(c.DriveComboBox1, &DriveChooser::opening, this, &TFormTFHRNFMENU::rediscoverVolumes);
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
    connect(previews_.get(), &preview::Loader::standIn, this,
            [this](const std::string&, const QImage& picture) { handle([&] { ShowStandIn(picture); }); });
    connect(previews_.get(), &preview::Loader::loaded, this,
            [this](const std::string&, const preview::Picture& outcome) {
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
    if (jobRunning()) return stopJob();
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

void TFormTFHRNFMENU::jobStarted(JobRunner::Id job, JobKind kind) {
    inputGate_->close();
    job_ = WaitedJob{job, kind, std::chrono::steady_clock::now()};
    if (kind == JobKind::Read) readClock_->start(kQuietRead);
}

void TFormTFHRNFMENU::jobDone() {
    job_.reset();
    readClock_->stop();
    inputGate_->open();
}

void TFormTFHRNFMENU::stopJob() {
    if (job_->kind == JobKind::Rename) return jobs_->stop(job_->id);
    // A read changes nothing until its end: dropped, it leaves the folder
    // as it was, however long the volume takes to answer.
    jobs_->drop(job_->id);
    jobDone();
    handle([this] {
        controls_.DriveComboBox1->showFolder();
        offerBatchesOnlyIfListed();  // the start directory, never read
        setStatus(texts::kReadStopped);
    });
    emit jobEnded();
}

void TFormTFHRNFMENU::openFolder(const std::string& directory, Opening opening) {
    // A preview asked for on the folder being left is not wanted any more.
    cancelPreview();
    startJob<FolderRead>(
        JobKind::Read,
        [directory, own = core::DirectoryListing{folder_.directory(), {}, folder_.listing().Handle}](
            core::Services services) { return ReadFolder(services.fs, directory, own); },
        [this, directory, opening](FolderRead read) { folderRead(std::move(read), directory, opening); });
}

void TFormTFHRNFMENU::showReadTime() {
    if (!job_) return;
    readClock_->setInterval(std::chrono::seconds(1));
    setStatus(texts::Reading(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - job_->start)));
}

// The drive chooser shows the volumes it knows at once, and those found
// afresh once they are in.
void TFormTFHRNFMENU::rediscoverVolumes() {
    if (!env_.rediscoverVolumes || rediscovering_) return;
    rediscovering_ = true;
    jobs_->run<std::vector<Volume>>([discover = env_.rediscoverVolumes](core::Services) { return discover(); },
                                    [this](std::vector<Volume> volumes) { volumesFound(std::move(volumes)); });
}

void TFormTFHRNFMENU::volumesFound(std::vector<Volume> volumes) {
    rediscovering_ = false;
    folder_.replaceVolumes(std::move(volumes));
    controls_.DriveComboBox1->showVolumes();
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

// END while a job runs stops it; a batch finishes the file in hand first,
// for at most a moment: the program does not wait for a volume to end.
void TFormTFHRNFMENU::ButtonEXITClick() {
    if (!jobRunning()) return quit();
    ending_ = true;
    if (job_->kind == JobKind::Read) {
        stopJob();
        return quit();
    }
    jobs_->stop(job_->id);
    QTimer::singleShot(kEndGrace, this, &TFormTFHRNFMENU::quit);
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
