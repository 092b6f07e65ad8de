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

JobRunner::JobRunner(core::FileSystem& fs, ShowMessage showMessage) : fs_(fs), showMessage_(std::move(showMessage)) {}

// The worker asks the jobs to stop and waits for the one in hand, unless it
// was dropped.
JobRunner::~JobRunner() = default;

// A thread given up with a dropped job may outlive the runner: the job takes the
// file system with it, and reaches the runner only
// on the window's thread.
JobRunner::Id JobRunner::launch(Job job) {
    return worker_.add([this, &fs = fs_, job = std::move(job)](Worker::Errand& errand) {
        JobDialog dialog(errand, *this);
        job(core::Services{fs, dialog, nullptr, errand.stop()}, errand);
    });
}

bool JobRunner::waitFor(Id job, std::chrono::milliseconds timeout) { return worker_.waitFor(job, timeout); }

void JobRunner::stop(Id job) { worker_.stop(job); }

void JobRunner::drop(Id job) { worker_.drop(job); }

}  // namespace ui
