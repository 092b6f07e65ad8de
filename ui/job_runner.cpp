#include "ui/job_runner.h"

#include <string>

namespace ui {

void JobRunner::JobDialog::show(std::string_view text) {
    errand_.ask([&runner = runner_, message = std::string(text)] { runner.showMessage_(message); });
}

JobRunner::JobRunner(core::FileSystem& fs, ShowMessage showMessage) : fs_(fs), showMessage_(std::move(showMessage)) {}

// The worker asks the jobs to stop and waits for the one in hand, unless it
// was dropped.
JobRunner::~JobRunner() = default;

bool JobRunner::waitFor(Id job, std::chrono::milliseconds timeout) { return worker_.waitFor(job, timeout); }

void JobRunner::stop(Id job) { worker_.stop(job); }

void JobRunner::drop(Id job) { worker_.drop(job); }

}  // namespace ui
