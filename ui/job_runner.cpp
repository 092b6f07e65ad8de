#include "ui/job_runner.h"

#include <string>

namespace ui {

// A job's messages are shown on the window's thread, one at a time, and the
// job waits until each is closed, or until it is dropped or the runner goes.
class JobRunner::JobDialog final : public core::MessageDialog {
public:
    JobDialog(Worker::Errand& errand, JobRunner& runner) : errand_(errand), runner_(runner) {}

    void show(std::string_view text) override {
        errand_.ask([&runner = runner_, message = std::string(text)] { runner.showMessage_(message); });
    }

private:
    Worker::Errand& errand_;
    JobRunner& runner_;  // reached on the window's thread only
};

// A batch's progress is reported while the window waits for it.
class JobRunner::JobProgress final : public core::BatchProgress {
public:
    JobProgress(Worker::Errand& errand, std::unique_ptr<core::BatchProgress> progress)
        : errand_(errand), progress_(std::move(progress)) {}

    void advanced(std::size_t done, std::size_t total) override {
        errand_.tell([&] { progress_->advanced(done, total); });
    }

private:
    Worker::Errand& errand_;
    std::unique_ptr<core::BatchProgress> progress_;
};

JobRunner::JobRunner(core::FileSystem& fs, NewProgress newProgress, ShowMessage showMessage)
    : fs_(fs), newProgress_(std::move(newProgress)), showMessage_(std::move(showMessage)) {}

// The worker asks the jobs to stop and waits for the one in hand, unless it
// was dropped.
JobRunner::~JobRunner() = default;

// A thread given up with a dropped job may outlive the runner: the job takes the
// file system and the progress's maker with it, and reaches the runner only
// on the window's thread.
JobRunner::Id JobRunner::launch(Job job) {
    return worker_.add([this, &fs = fs_, newProgress = newProgress_, job = std::move(job)](Worker::Errand& errand) {
        JobDialog dialog(errand, *this);
        JobProgress progress(errand, newProgress());
        job(core::Services{fs, dialog, &progress, errand.stop()}, errand);
    });
}

bool JobRunner::waitFor(Id job, std::chrono::milliseconds timeout) { return worker_.waitFor(job, timeout); }

void JobRunner::stop(Id job) { worker_.stop(job); }

void JobRunner::drop(Id job) { worker_.drop(job); }

}  // namespace ui
