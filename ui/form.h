#pragma once
// The tool's one window: the drive chooser, the directory and file lists, the
// header, change and amend panels, the note panel and the status line. Every
// piece of behaviour is an event handler named after its control and event.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/directory_listing.h"
#include "core/file_system.h"
#include "core/message_dialog.h"
#include "core/shared_state.h"
#include "ui/folder_controller.h"
#include "ui/platform/folder.h"
#include "ui/platform/input_gate.h"
#include "ui/platform/volumes.h"
#include "ui/platform/window_placement.h"
#include "ui/preview/preview.h"

class QFrame;
class QKeyEvent;
class QPlainTextEdit;

namespace geometry {
struct ControlRow;
}

namespace ui {

class AmendPanel;
class ChangePanel;
class ClickableLabel;
class DirectoryList;
class DriveChooser;
class EntryField;
class FileList;
class GroupBox;
class HeaderPanel;
class ImageBox;
class PushButton;
class ReadOnlyField;
class StatusLine;
class WindowDialogs;

// The controls the window's handlers and panels work with, each of its own
// kind, taken once from the controls the table built: a name or kind that
// does not match the table stops the window's construction.
struct FormControls {
    QFrame* Panel1;
    ImageBox* Image1;
    ImageBox* Image2;
    ImageBox* Image3;
    ClickableLabel* Label15;
    PushButton* ButtonEXIT;
    DriveChooser* DriveComboBox1;
    DirectoryList* DirectoryListBox1;
    FileList* FileListBox1;
    ReadOnlyField* Edit1;
    ReadOnlyField* Edit2;
    PushButton* ButtonFILEHEADER;
    PushButton* ButtonCANCELHEADER;
    EntryField* MaskEdit1;
    PushButton* ButtonSTARTRENAME;
    GroupBox* GroupBox2;
    ReadOnlyField* Edit3;
    EntryField* MaskEdit2;
    PushButton* ButtonCONFIRMCHANGE;
    PushButton* ButtonCANCELCHANGE;
    PushButton* ButtonAMENDHEADER;
    GroupBox* GroupBox3;
    ReadOnlyField* Edit4;
    ReadOnlyField* Edit5;
    EntryField* MaskEdit3;
    EntryField* MaskEdit4;
    PushButton* ButtonSTARTAMENDHEAD;
    PushButton* ButtonCANCELAMENDHEAD;
    GroupBox* GroupBox4;
    QPlainTextEdit* Memo1;
    PushButton* ButtonCLOSEHELP;
    StatusLine* StatusBar1;
};

// What the window works with, from outside: the real system in the program,
// stand-ins in tests.
struct FormEnvironment {
    core::FileSystem& fs;
    WindowDialogs& dialogs;
    std::vector<Volume> volumes;
    // Asked again for the volumes when the drive chooser opens, off the
    // window's thread; may be empty.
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

    // Whether the window waits for a job on the volume (a directory read, a
    // batch, a single rename): it then takes no input but a stop.
    bool jobRunning() const { return controller_.jobRunning(); }
    // Whether no job's thread is at work, not even one the window no longer
    // waits for: the program then ends without waiting for any volume.
    bool settled() const;
    // Whether the preview a click asked for is still being loaded.
    bool previewPending() const;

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
    // A job has ended, or was stopped, and the window shows its outcome.
    void jobEnded();
    // The picture a click asked for has been shown, or reported as one that
    // cannot be shown (its thumbnail may have stood in for it meanwhile).
    void previewEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // What becomes of a handler while a job (a directory read, a batch, a
    // single rename) runs: dropped, or run all the same (END, Esc).
    enum class DuringJob { Dropped, Runs };
    using Opening = FolderController::Opening;

    // The core's messages on the window's thread.
    class Messages final : public core::MessageDialog {
    public:
        explicit Messages(TFormTFHRNFMENU& form) : form_(form) {}
        void show(std::string_view text) override { form_.showMessage(text); }

    private:
        TFormTFHRNFMENU& form_;
    };

    void createControls();
    QWidget* createControl(const geometry::ControlRow& entry, QWidget* parent);
    QWidget* newControl(const geometry::ControlRow& entry, QWidget* parent);
    void nameForScreenReaders(const geometry::ControlRow& entry, const std::map<std::string_view, QWidget*>& built);
    void takeControls(const std::map<std::string_view, QWidget*>& built);
    void finishControls();
    void createPanels();
    void setUpTabOrder();
    void connectHandlers();
    template <class Sender, class Signal>
    void wire(Sender* sender, Signal signal, void (TFormTFHRNFMENU::*handler)(),
              DuringJob duringJob = DuringJob::Dropped);

    // Runs a handler; an exception it lets out ends it and is reported here,
    // so that none reaches the event loop. While a job runs, only the
    // handlers that stop it run.
    void handle(const std::function<void()>& handler, DuringJob duringJob = DuringJob::Dropped);
    // The jobs' reports, each shown once the window takes input again.
    void connectJobs();
    // A job the window waited for has ended: input opens, and `shows` shows
    // its outcome.
    void afterJob(const std::function<void()>& shows);
    void startDirectoryRead();
    void folderOpened(const std::string& directory, core::Result opened, Opening opening);
    void readStopped();
    void headerRenamed(const core::RenameReport& report);
    void wordReplaced(const core::RenameReport& report);
    void fileRenamed(const core::RenameReport& report);
    const Folder& folder() const { return controller_.folder(); }
    // Asks the program to end, once.
    void quit();
    void showMessage(std::string_view text);
    void showErrorReport(const QString& message);
    void setStatus(const QString& text);
    void setStatus(std::string_view text);
    void escape();
    void showFolderFields();
    void applyGuard();
    void offerBatchesOnlyIfListed();
    void reportUnreadableDirectory(std::string_view directory, core::Result failure);
    void checkReread(const core::RenameReport& report);
    void askForNewName();
    void ShowStandIn(QImage picture);
    void ShowPreview(const preview::Picture& outcome);
    void showPicture(QImage picture);
    void hidePreview();
    void cancelPreview();
    void showNotePanel();
    void keepFocusInNote(QWidget* old, QWidget* now);
    static QWidget* TabStopAfter(QWidget& from, const QWidget& within, bool forward);
    int layOut(geometry::Scale scale);

    FormEnvironment env_;
    // The values the handlers hand to each other, kept by the panels.
    core::SharedState shared_;
    // The folder, and the jobs and previews on its volume.
    FolderController controller_;
    Messages messages_{*this};
    InputGate* inputGate_ = nullptr;
    bool quitAsked_ = false;
    bool shownOnce_ = false;
    // While the note shows it holds the keyboard; the control that had the
    // focus gets it back at CLOSE.
    bool noteHoldsFocus_ = false;
    QPointer<QWidget> focusBeforeNote_;
    QMetaObject::Connection focusWatch_;
    WindowPlacement placement_{*this, [this](geometry::Scale scale) { return layOut(scale); }};

    HeaderPanel* header_ = nullptr;
    AmendPanel* amend_ = nullptr;
    ChangePanel* change_ = nullptr;

    FormControls controls_{};
};

}  // namespace ui
