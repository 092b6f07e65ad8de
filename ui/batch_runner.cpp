/*
 * Runs a batch on a worker thread and brings its messages and result back to the window's thread
 * as queued calls. start() launches the work, show() holds the worker until its message is closed
 * or the runner is being destroyed, and finish() joins the thread and passes the result on. The
 * mutex guards the two flags that end the wait.
 */
#include "ui/batch_runner.h"

#include <QThread>
#include <memory>

#include "ui/platform/status_line.h"

namespace ui {

BatchRunner::BatchRunner(core::FileSystem& fs, StatusLine& status, ShowMessage showMessage)
    : fs_(fs), status_(status), showMessage_(std::move(showMessage)) {}

BatchRunner::~BatchRunner() {
    {
        const std::scoped_lock lock(mutex_);
        abandoned_ = true;
    }
    // Wakes a worker waiting in show(), which would otherwise hold up the join below for good.
    answered_.notify_all();
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

void BatchRunner::start(core::DirectoryListing listing, Work work, Finished finished) {
    running_ = true;
    listing_ = std::move(listing);
    finished_ = std::move(finished);
    worker_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
        StatusProgress progress(status_);
        report_ = work(core::Services{fs_, dialog_, &progress, std::move(stop)}, listing_);
        QMetaObject::invokeMethod(this, &BatchRunner::finish, Qt::QueuedConnection);
    });
}

void BatchRunner::finish() {
    worker_.join();
    worker_ = {};
    running_ = false;
    const Finished finished = std::move(finished_);
    finished(std::move(listing_), report_);
}

void BatchRunner::WorkerDialog::show(std::string_view text) {
    BatchRunner& runner = runner_;
    if (QThread::currentThread() == runner.thread()) return runner.showMessage_(text);
    // Shared, because the wait can end through abandoned_ while the queued call still holds the
    // flag.
    auto closed = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        &runner,
        [&runner, closed, message = std::string(text)] {
            runner.showMessage_(message);
            {
                const std::scoped_lock lock(runner.mutex_);
                *closed = true;
            }
            runner.answered_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(runner.mutex_);
    runner.answered_.wait(lock, [&] { return *closed || runner.abandoned_; });
}

}  // namespace ui
