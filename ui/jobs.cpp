#include "ui/jobs.h"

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

core::RenameReport Rename(core::Services services, core::DirectoryListing& listing, const AddHeader& rename) {
    return core::PrefixAll(services, listing, rename.header);
}

core::RenameReport Rename(core::Services services, core::DirectoryListing& listing, const ReplaceWord& rename) {
    return core::ReplaceFirstInAll(services, listing, rename.word, rename.replacement);
}

core::RenameReport Rename(core::Services services, core::DirectoryListing& listing, const RenameFile& rename) {
    core::SharedState chosen;
    chosen.SelectedFile = rename.file;
    chosen.NewName = rename.newName;
    return core::ConfirmRename(services, chosen, listing);
}

class NoBatchProgress final : public core::BatchProgress {
public:
    void advanced(std::size_t, std::size_t) override {}
};

}  // namespace

std::unique_ptr<core::BatchProgress> NoProgress() { return std::make_unique<NoBatchProgress>(); }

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

core::Services Job::Reporting(core::Services services, core::BatchProgress& progress) {
    services.progress = &progress;
    return services;
}

std::unique_ptr<core::BatchProgress> Job::PacedProgress(std::shared_ptr<Reports> reports) {
    return std::make_unique<StatusProgress>(
        [reports = std::move(reports)](std::size_t done, std::size_t total) { reports->progress(done, total); });
}

ReadJob::ReadJob(JobRunner& runner, std::string directory, core::DirectoryListing own, QObject* parent)
    : Job(runner, parent), directory_(std::move(directory)) {
    connect(&clock_, &QTimer::timeout, this, &ReadJob::tellTime);
    clock_.start(kQuietRead);
    start<FolderRead>([directory = directory_, own = std::move(own)](
                          core::Services services) { return ReadFolder(services.fs, directory, own); },
                      [this](FolderRead read) {
                          clock_.stop();
                          emit finished(read);
                      });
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
    start<FolderRenamed>(
        [listing = std::move(listing), renaming = std::move(renaming)](core::Services services) mutable {
            const core::RenameReport report =
                std::visit([&](const auto& rename) { return Rename(services, listing, rename); }, renaming);
            return RenamedFolder(report, std::move(listing));
        },
        [this](FolderRenamed renamed) { emit finished(renamed); });
}

VolumesJob::VolumesJob(JobRunner& runner, std::function<std::vector<Volume>()> discover, QObject* parent)
    : Job(runner, parent) {
    start<std::vector<Volume>>([discover = std::move(discover)](core::Services) { return discover(); },
                               [this](std::vector<Volume> volumes) { emit finished(volumes); });
}

}  // namespace ui
