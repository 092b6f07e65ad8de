#include "ui/job_runner.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

namespace ui {
// Messages of a job are handed to the window's thread, and the job waits
// until they are closed, or until it is left or the runner goes.
class JobRunner::JobDialog final : public core::MessageDialog {
public:
    JobDialog(const Reach& reach, std::shared_ptr<Shared> shared, const Crew& crew)
        : runner_(reach.runner), shared_(std::move(shared)), crew_(crew) {}

    void show(std::string_view text) override {
        auto closed = std::make_shared<bool>(false);
        std::unique_lock lock(shared_->mutex);
        if (crew_.left || shared_->abandoned) return;
        // Posted under the lock: the runner is still there, and the message
        // is dropped with it if it goes first.
        QMetaObject::invokeMethod(
            runner_,
            [runner = runner_, shared = shared_, closed, message = std::string(text)] {
                runner->showMessage_(message);
                {
                    const std::scoped_lock closing(shared->mutex);
                    *closed = true;
                }
                shared->changed.notify_all();
            },
            Qt::QueuedConnection);
        shared_->changed.wait(lock, [&] { return *closed || crew_.left || shared_->abandoned; });
    }

private:
    JobRunner* runner_;
    std::shared_ptr<Shared> shared_;
    const Crew& crew_;
};

// A batch's progress is reported while the window waits for it.
class JobRunner::JobProgress final : public core::BatchProgress {
public:
    JobProgress(const Reach& reach, Shared& shared, const Crew& crew)
        : progress_(reach.newProgress()), shared_(shared), crew_(crew) {}

    void advanced(std::size_t done, std::size_t total) override {
        const std::scoped_lock lock(shared_.mutex);
        if (!crew_.left && !shared_.abandoned) progress_->advanced(done, total);
    }

private:
    std::unique_ptr<core::BatchProgress> progress_;
    Shared& shared_;
    const Crew& crew_;
};

JobRunner::JobRunner(core::FileSystem& fs, NewProgress newProgress, ShowMessage showMessage)
    : fs_(fs), newProgress_(std::move(newProgress)), showMessage_(std::move(showMessage)) {
    hire();
}

// The job in hand is asked to stop and finishes; the queued ones are
// dropped. A thread left with a dropped job may be waiting for a volume
// that never answers: it ends on its own, or with the process.
JobRunner::~JobRunner() {
    {
        const std::scoped_lock lock(shared_->mutex);
        shared_->abandoned = true;
        shared_->working -= static_cast<int>(shared_->queue.size());
        shared_->queue.clear();
    }
    for (auto& [id, stop] : stops_) stop.request_stop();
    shared_->changed.notify_all();
    thread_.join();
}

void JobRunner::hire() {
    crew_ = std::make_shared<Crew>();
    thread_ = std::thread(&JobRunner::Work, Reach{this, fs_, newProgress_}, shared_, crew_);
}

void JobRunner::launch(Id id, std::function<std::function<void()>(core::Services)> work) {
    ++shared_->working;
    {
        const std::scoped_lock lock(shared_->mutex);
        shared_->queue.push_back({id, stops_.at(id).get_token(), std::move(work)});
    }
    shared_->changed.notify_all();
}

void JobRunner::Work(Reach reach, std::shared_ptr<Shared> shared, std::shared_ptr<Crew> crew) {
    for (bool left = false; !left;) {
        Job job;
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return crew->left || shared->abandoned || !shared->queue.empty(); });
            if (crew->left || shared->abandoned) return;
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
            crew->job = job.id;
        }
        JobDialog dialog(reach, shared, *crew);
        JobProgress progress(reach, *shared, *crew);
        const std::function<void()> handBack = job.work(core::Services{reach.fs, dialog, &progress, job.stop});
        {
            const std::scoped_lock lock(shared->mutex);
            crew->job = 0;
            left = crew->left;
            // Handed back under the lock, while the runner is still there.
            if (!left && !shared->abandoned) {
                handBack();
                shared->handedBack = job.id;
            }
            --shared->working;
        }
        shared->changed.notify_all();
    }
}

bool JobRunner::waitFor(Id job, std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(shared_->mutex);
        if (!shared_->changed.wait_for(lock, timeout, [&] { return shared_->handedBack >= job; })) return false;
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
    {
        const std::scoped_lock lock(shared_->mutex);
        if (const auto queued = std::ranges::find(shared_->queue, job, &Job::id); queued != shared_->queue.end()) {
            shared_->queue.erase(queued);
            --shared_->working;
            return;
        }
        if (crew_->job != job) return;  // ended already
        // The volume may never answer: the thread is left with the job, and
        // a fresh one takes the queue.
        crew_->left = true;
        thread_.detach();
        hire();
    }
    shared_->changed.notify_all();
}

}  // namespace ui
