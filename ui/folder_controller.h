#pragma once
// The folder's owner: it starts the jobs on the folder's volume (opening a
// folder, the header batch, the word replace, the single rename, finding the
// volumes afresh), applies their values to the folder, and tells the window
// by signals. It holds the job runner and the preview loader. The window
// waits for one job at a time and takes no input but a stop meanwhile.

#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/directory_listing.h"
#include "core/file_system.h"
#include "ui/job_runner.h"
#include "ui/jobs.h"
#include "ui/platform/folder.h"
#include "ui/platform/volumes.h"
#include "ui/preview/loader.h"
#include "ui/preview/preview.h"

namespace ui {

class FolderController : public QObject {
    Q_OBJECT
public:
    // Why a directory is opened: a drive chosen asks for a directory at the
    // end.
    enum class Opening { Directory, Drive };

    struct Setup {
        core::FileSystem& fs;
        std::vector<Volume> volumes;
        // Asked again for the volumes, off the window's thread; may be empty.
        std::function<std::vector<Volume>()> rediscoverVolumes;
        std::string startDirectory;
        preview::LoadFunction loadPreview;
        // Shows a job's message on the window's thread; returns once it is
        // closed.
        JobRunner::ShowMessage showMessage;
    };

    explicit FolderController(Setup setup);
    // A batch still running stops after the file in hand; a preview still
    // loading, or a read dropped, is left to end on its own.
    ~FolderController() override;

    Folder& folder() { return folder_; }
    const Folder& folder() const { return folder_; }
    preview::Loader& previews() { return previews_; }
    const preview::Loader& previews() const { return previews_; }

    // Whether the window waits for a job.
    bool jobRunning() const { return read_ != nullptr || rename_ != nullptr; }
    // Whether no job's thread is at work, dropped ones included.
    bool settled() const { return runner_.settled(); }

    // Reads the start directory, and waits a moment for it: a folder on a
    // quick volume is read before the window shows.
    void readStartDirectory();
    // Reads `directory`; the folder stays as it was until the read is in.
    void open(const std::string& directory, Opening opening);
    // The three renames of the folder's listed files.
    void addHeader(const std::string& header);
    void replaceWord(const std::string& word, const std::string& replacement);
    void renameFile(const std::string& file, const std::string& newName);
    // Esc: a read is dropped at once (readStopped), a rename finishes the
    // file in hand and reports.
    void stop();
    // Asks for the volumes afresh, unless that is under way.
    void rediscoverVolumes();

signals:
    // The window waits for a job from now on.
    void jobStarted();
    // How far the batch the window waits for has come.
    void progress(std::size_t done, std::size_t total);
    // A directory read has lasted `taken`.
    void stillReading(std::chrono::seconds taken);
    // The folder holds a read: the start directory's, or one asked for,
    // with why `directory` could not be read.
    void startDirectoryRead();
    void opened(const std::string& directory, core::Result read, Opening opening);
    // A read was dropped: the folder is as it was.
    void readStopped();
    // A rename has ended, and the folder holds the names re-read.
    void headerAdded(const core::RenameReport& report);
    void wordReplaced(const core::RenameReport& report);
    void fileRenamed(const core::RenameReport& report);
    // The folder holds the volumes found afresh.
    void volumesFound();

private:
    ReadJob* startRead(const std::string& directory, const core::DirectoryListing& own);
    // The read the window waited for is in, or was dropped.
    void readEnded();
    RenameJob* startRename(Renaming renaming);
    // The rename the window waited for has ended: the folder takes the names
    // re-read; returns the rename's report.
    core::RenameReport renamed(FolderRenamed& names);

    Folder folder_;
    JobRunner runner_;
    preview::Loader previews_;
    std::function<std::vector<Volume>()> discoverVolumes_;
    // The job the window waits for, of its kind, and the volumes asked for
    // afresh: each until it has reported or was dropped.
    ReadJob* read_ = nullptr;
    RenameJob* rename_ = nullptr;
    VolumesJob* rediscovery_ = nullptr;
};

}  // namespace ui
