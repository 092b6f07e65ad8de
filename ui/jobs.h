#pragma once
// The window's work on a volume, one object for each piece of it: reading a
// folder, renaming its files, finding the volumes afresh. A job takes its
// values in, runs on the job runner's thread, and reports by signals on the
// window's thread: progress() while a batch runs, finished() with its value
// at the end. stop() lets it finish the file in hand and still report;
// drop() means no result ever. A value that holds a listing is handed over
// by reference, for the one who applies it to take (move) it.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/directory_listing.h"
#include "ui/job_runner.h"
#include "ui/platform/folder.h"
#include "ui/platform/volumes.h"

namespace ui {

class Job : public QObject {
    Q_OBJECT
public:
    ~Job() override;

    // Asks the job to stop after the file in hand; it still reports
    // finished().
    void stop();
    // The job is asked to stop and reports nothing more, however long the
    // volume takes to answer.
    virtual void drop();
    // Waits at most `timeout` for the job to end; if it did, finished() has
    // been reported before this returns.
    bool waitFor(std::chrono::milliseconds timeout);

signals:
    // How far a batch has come: `done` of `total` files, once it has run for
    // half a second, then at most ten times a second.
    void progress(std::size_t done, std::size_t total);

protected:
    Job(JobRunner& runner, QObject* parent);

    // The job runs on the runner as `job`.
    void started(JobRunner::Id job) { id_ = job; }
    // A batch's paced progress, reported as progress() from the runner's
    // thread; it reports nothing once the job is dropped or has gone.
    std::shared_ptr<core::BatchProgress> pacedProgress() const;

private:
    class Reports;

    JobRunner& runner_;
    JobRunner::Id id_ = 0;
    std::shared_ptr<Reports> reports_;
};

// Reads a directory (ReadFolder); when it cannot be read, the folder's own
// listing `own` is read afresh. A read that lasts tells how long it takes.
class ReadJob final : public Job {
    Q_OBJECT
public:
    ReadJob(JobRunner& runner, std::string directory, core::DirectoryListing own, QObject* parent);
    void drop() override;

signals:
    // The read has lasted half a second, then each further second.
    void stillReading(std::chrono::seconds taken);
    void finished(FolderRead& read);

private:
    void tellTime();

    QTimer clock_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The three renames, each with its values.
struct AddHeader {
    std::string header;
};
struct ReplaceWord {
    std::string word;
    std::string replacement;
};
struct RenameFile {
    std::string file;  // full path
    std::string newName;
};
using Renaming = std::variant<AddHeader, ReplaceWord, RenameFile>;

// Renames files of a listing taken as a value, which the core re-reads at
// the end; its value is the report, and the names re-read for the folder.
class RenameJob final : public Job {
    Q_OBJECT
public:
    RenameJob(JobRunner& runner, core::DirectoryListing listing, Renaming renaming, QObject* parent);

signals:
    void finished(FolderRenamed& names);
};

// Asks for the volumes afresh.
class VolumesJob final : public Job {
    Q_OBJECT
public:
    VolumesJob(JobRunner& runner, std::function<std::vector<Volume>()> discover, QObject* parent);

signals:
    void finished(const std::vector<Volume>& volumes);
};

}  // namespace ui
