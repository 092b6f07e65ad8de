#include "ui/jobs.h"

#include <QPointer>
#include <mutex>

#include "core/batch_rename.h"
#include "core/shared_state.h"
#include "core/single_rename.h"
#include "ui/platform/status_line.h"

namespace ui {
namespace {

// A directory read shows its time once it has lasted this long, then every
// second.
constexpr std::chrono::milliseconds kQuietRead{500};

// Calls the core for each of the three renames.
struct Renamer {
    core::Services services;
    core::DirectoryListing& listing;

    core::RenameReport operator()(const AddHeader& rename) const {
        return core::PrefixAll(services, listing, rename.header);
    }
    core::RenameReport operator()(const ReplaceWord& rename) const {
        return core::ReplaceFirstInAll(services, listing, rename.word, rename.replacement);
    }
    core::RenameReport operator()(const RenameFile& rename) const {
        core::SharedState chosen;
        chosen.SelectedFile = rename.file;
        chosen.NewName = rename.newName;
        return core::ConfirmRename(services, chosen, listing);
    }
};

}  // namespace

class Job::Reports {
public:
    explicit Reports(Job* job) : job_(job) {}

    // Posted under the lock: the job is still there, and the report goes
    // with it if it goes first.
    void progress(std::size_t done, std::size_t total) {
        const std::scoped_lock lock(mutex_);
        if (job_ == nullptr) return;
        QMetaObject::invokeMethod(
            job_, [job = job_, done, total] { emit job->progress(done, total); }, Qt::QueuedConnection);
    }
    void close() {
        const std::scoped_lock lock(mutex_);
        job_ = nullptr;
    }

private:
    std::mutex mutex_;
    Job* job_;
};

Job::Job(JobRunner& runner, QObject* parent)
    : QObject(parent), runner_(runner), reports_(std::make_shared<Reports>(this)) {}

Job::~Job() { reports_->close(); }

void Job::stop() { runner_.stop(id_); }

void Job::drop() {
    reports_->close();
    runner_.drop(id_);
}

bool Job::waitFor(std::chrono::milliseconds timeout) { return runner_.waitFor(id_, timeout); }

std::shared_ptr<core::BatchProgress> Job::pacedProgress() const {
    return std::make_shared<StatusProgress>(
        [reports = reports_](std::size_t done, std::size_t total) { reports->progress(done, total); });
}

ReadJob::ReadJob(JobRunner& runner, std::string directory, core::DirectoryListing own, QObject* parent)
    : Job(runner, parent) {
    connect(&clock_, &QTimer::timeout, this, &ReadJob::tellTime);
    clock_.start(kQuietRead);
    started(runner.run<FolderRead>([directory = std::move(directory), own = std::move(own)](
                                       core::Services services) { return ReadFolder(services.fs, directory, own); },
                                   [job = QPointer<ReadJob>(this)](FolderRead read) {
                                       if (!job) return;
                                       job->clock_.stop();
                                       emit job->finished(read);
                                   }));
}

void ReadJob::drop() {
    clock_.stop();
    Job::drop();
}

void ReadJob::tellTime() {
    clock_.setInterval(std::chrono::seconds(1));
    emit stillReading(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_));
}

RenameJob::RenameJob(JobRunner& runner, core::DirectoryListing listing, Renaming renaming, QObject* parent)
    : Job(runner, parent) {
    started(runner.run<FolderRenamed>(
        [listing = std::move(listing), renaming = std::move(renaming),
         progress = pacedProgress()](core::Services services) mutable {
            services.progress = progress.get();
            const core::RenameReport report = std::visit(Renamer{services, listing}, renaming);
            return RenamedFolder(report, std::move(listing));
        },
        [job = QPointer<RenameJob>(this)](FolderRenamed names) {
            if (job) emit job->finished(names);
        }));
}

VolumesJob::VolumesJob(JobRunner& runner, std::function<std::vector<Volume>()> discover, QObject* parent)
    : Job(runner, parent) {
    started(runner.run<std::vector<Volume>>([discover = std::move(discover)](core::Services) { return discover(); },
                                            [job = QPointer<VolumesJob>(this)](std::vector<Volume> volumes) {
                                                if (job) emit job->finished(volumes);
                                            }));
}

}  // namespace ui
