#include "ui/job_runner.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QThread>

#include "ui/platform/status_line.h"

namespace ui {
namespace {

// The jobs allocate on a thread of their own, and glibc gives such a thread
// a heap of its own, whose freed pages it hands back to the kernel as soon
// as they are a few megabytes: the next folder read of 100,000 names then
// takes every page afresh (two thousand page faults, as long again as the
// read itself on a virtual machine). The heap keeps them instead, up to the
// limits glibc's own adaptive thresholds would grow to (large blocks taken
// from the heap below 32 MB, freed pages kept below 64 MB).
void KeepFreedPagesForTheNextRead() {
#if defined(__GLIBC__)
    static const bool kept = [] {
        return ::mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && ::mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    }();
    (void)kept;
#endif
}

}  // namespace

JobRunner::JobRunner(core::FileSystem& fs, StatusLine& status, ShowMessage showMessage)
    : fs_(fs),
      status_(status),
      showMessage_(std::move(showMessage)),
      worker_([this](std::stop_token stop) { work(std::move(stop)); }) {
    KeepFreedPagesForTheNextRead();
}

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
