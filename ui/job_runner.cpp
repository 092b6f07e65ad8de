#include "ui/job_runner.h"

#include <QCoreApplication>
#include <QThread>

#include "ui/platform/status_line.h"

namespace ui {

JobRunner::JobRunner(core::FileSystem& fs, StatusLine& status, ShowMessage showMessage)
    : fs_(fs),
      status_(status),
      showMessage_(std::move(showMessage)),
      worker_([this](std::stop_token stop) { work(std::move(stop)); }) {}

// The job in hand is asked to stop and finishes; the queued ones are
// dropped.
JobRunner::~JobRunner() {
    {
        const std::scoped_lock lock(mutex_);
        abandoned_ = true;
        queue_.clear();
    }
    answered_.notify_all();
    for (auto& [id, stop] : stops_) stop.request_stop();
    worker_.request_stop();
    queued_.notify_all();
    worker_.join();
}

void JobRunner::launch(Id id, std::function<void(core::Services)> job) {
    ++working_;
    {
        const std::scoped_lock lock(mutex_);
        queue_.emplace_back(stops_.at(id).get_token(), std::move(job));
    }
    queued_.notify_all();
}

void JobRunner::work(std::stop_token stop) {
    for (;;) {
        std::pair<std::stop_token, std::function<void(core::Services)>> next;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stop.stop_requested() || !queue_.empty(); });
            if (stop.stop_requested()) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        StatusProgress progress(status_);
        next.second(core::Services{fs_, dialog_, &progress, next.first});
        --working_;
    }
}

bool JobRunner::waitFor(Id job, std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        if (!handed_.wait_for(lock, timeout, [&] { return handedBack_ >= job; })) return false;
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    return true;
}

void JobRunner::stop(Id job) {
    if (const auto found = stops_.find(job); found != stops_.end()) found->second.request_stop();
}

void JobRunner::drop(Id job) {
    stop(job);
    take(job);
}

void JobRunner::JobDialog::show(std::string_view text) {
    JobRunner& runner = runner_;
    if (QThread::currentThread() == runner.thread()) return runner.showMessage_(text);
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
