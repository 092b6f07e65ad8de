#pragma once
// The tool's one window: the drive chooser, the directory and file lists, the
// header, change and amend panels, the note panel and the status line. Every
// piece of behaviour is an event handler named after its control and event.

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/directory_listing.h"
#include "core/file_system.h"
#include "core/shared_state.h"
#include "ui/folder.h"
#include "ui/platform/volumes.h"
#include "ui/platform/window_placement.h"
#include "ui/preview/preview.h"

class QFrame;
class QKeyEvent;

namespace geometry {
struct ControlRow;
}

namespace preview {
class Loader;
}

namespace ui {

class AmendPanel;
class BatchRunner;
class ChangePanel;
class DirectoryList;
class DriveChooser;
class EntryField;
class FileList;
class GroupBox;
class HeaderPanel;
class ImageBox;
class InputGate;
class StatusLine;
class WindowDialogs;

// What the window works with, from outside: the real system in the program,
// stand-ins in tests.
struct FormEnvironment {
    core::FileSystem& fs;
    WindowDialogs& dialogs;
    std::vector<Volume> volumes;
    // Asked again for the volumes when the drive chooser opens; may be empty.
    std::function<std::vector<Volume>()> rediscoverVolumes;
    // The directory the program started in: what the lists show at first.
    std::string startDirectory;
    // Ends the program (END).
    std::function<void()> quit;
    // SIGTERM and SIGINT end the program as closing the window does.
    bool endOnSignals = false;
    // Loads the preview of the picture at a path; runs off the window's
    // thread.
    preview::LoadFunction loadPreview = preview::Load;
};

// The real system: this machine's file system and volumes, modal dialogs, the
// process's current directory, and the end of the event loop.
FormEnvironment SystemEnvironment(WindowDialogs& dialogs);

class TFormTFHRNFMENU : public QWidget {
    Q_OBJECT
public:
    explicit TFormTFHRNFMENU(FormEnvironment environment);
    ~TFormTFHRNFMENU() override;

    // Whether a batch is running: the window then takes no input but a stop.
    bool batchRunning() const;
    // Whether the preview a click asked for is still being loaded.
    bool previewPending() const { return previewPending_; }

    // Activation, the note panel and the end.
    void FormActivate();
    void ButtonEXITClick();
    void Label15Click();
    void Image1Click();
    void ButtonCLOSEHELPClick();

    // Directory selection and the header panel.
    void DriveComboBox1Change();
    void DirectoryListBox1Change(const std::string& directory);
    void ButtonFILEHEADERClick();
    bool MaskEdit1KeyPress(EntryField& sender, QKeyEvent& key);
    void MaskEdit1Exit();
    void ButtonSTARTRENAMEClick();
    void ButtonCANCELHEADERClick();

    // The amend panel.
    void ButtonAMENDHEADERClick();
    void MaskEdit3Exit();
    void MaskEdit4Exit();
    void ButtonSTARTAMENDHEADClick();
    void ButtonCANCELAMENDHEADClick();

    // The change-filename panel.
    void FileListBox1Click();
    void MaskEdit2Exit();
    void ButtonCONFIRMCHANGEClick();
    void ButtonCANCELCHANGEClick();

signals:
    // A batch has ended, and the window shows its outcome.
    void batchEnded();
    // The picture a click asked for has been shown, or reported as one that
    // cannot be shown (its thumbnail may have stood in for it meanwhile).
    void previewEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class DuringBatch { Dropped, Runs };

    void createControls();
    QWidget* createControl(const geometry::ControlRow& entry, QWidget* parent);
    QWidget* newControl(const geometry::ControlRow& entry, QWidget* parent);
    void nameForScreenReaders(const geometry::ControlRow& entry, const std::map<std::string_view, QWidget*>& built);
    void takeControls();
    void finishControls();
    void createPanels();
    // The control of that name, of its kind.
    template <class Control>
    Control& control(const char* name) const;
    void setUpTabOrder();
    void connectHandlers();
    template <class Sender, class Signal>
    void wire(Sender* sender, Signal signal, void (TFormTFHRNFMENU::*handler)(),
              DuringBatch duringBatch = DuringBatch::Dropped);

    // Runs a handler; an exception it lets out ends it and is reported here,
    // so that none reaches the event loop. While a batch runs, only the
    // handlers that stop it run.
    void handle(const std::function<void()>& handler, DuringBatch duringBatch = DuringBatch::Dropped);
    // Runs `work` as a batch off the window's thread on a copy of the folder's
    // listing; `done` runs once the folder has taken the copy back.
    void startBatch(std::function<core::RenameReport(core::Services, core::DirectoryListing&)> work,
                    std::function<void(const core::RenameReport&)> done);
    // Stops the running batch after the file in hand, then ends the program.
    void endAfterBatch();
    void showMessage(std::string_view text);
    void showErrorReport(const QString& message);
    void setStatus(const QString& text);
    // The core's services on the window's thread; its messages are the
    // window's dialogs.
    core::Services services();
    void escape();
    void showFolderFields();
    void applyGuard();
    void offerBatchesOnlyIfListed();
    void reportUnreadableDirectory(const std::string& directory, core::Result failure);
    void checkReread(const core::RenameReport& report);
    void askForNewName();
    void ShowStandIn(const std::string& fullPath, QImage picture);
    void ShowPreview(const std::string& fullPath, const preview::Picture& outcome);
    void showPicture(QImage picture);
    void hidePreview();
    void cancelPreview();
    void showNotePanel();
    int layOut(geometry::Scale scale);

    FormEnvironment env_;
    // The values the handlers hand to each other, kept by the panels.
    core::SharedState shared_;
    Folder folder_;
    std::unique_ptr<BatchRunner> batches_;
    std::unique_ptr<preview::Loader> previews_;
    bool previewPending_ = false;
    InputGate* inputGate_ = nullptr;
    bool endAfterBatch_ = false;
    bool shownOnce_ = false;
    WindowPlacement placement_{*this, [this](geometry::Scale scale) { return layOut(scale); }};

    HeaderPanel* header_ = nullptr;
    AmendPanel* amend_ = nullptr;
    ChangePanel* change_ = nullptr;

    // The controls the window's own handlers work with; the panels keep
    // theirs.
    QFrame* Panel1 = nullptr;
    ImageBox* Image3 = nullptr;
    DirectoryList* DirectoryListBox1 = nullptr;
    DriveChooser* DriveComboBox1 = nullptr;
    FileList* FileListBox1 = nullptr;
    GroupBox* GroupBox4 = nullptr;
    StatusLine* StatusBar1 = nullptr;
};

template <class Control>
Control& TFormTFHRNFMENU::control(const char* name) const {
    auto* found = findChild<Control*>(QString::fromLatin1(name));
    if (found == nullptr) throw std::logic_error(std::string("the window has no control ") + name);
    return *found;
}

}  // namespace ui
