#pragma once
// The one way the window works on a volume: opening a folder, a batch, a
// single rename, rediscovering the volumes. Each job takes values in, runs
// on the runner's thread, and hands one value back on the window's thread,
// so that the window goes on painting and answering the window manager
// however slow the volume is. Jobs run one after another, in the order they
// were given, on one thread; a job dropped while at work keeps that thread
// to itself until the volume answers, and a fresh thread takes the jobs
// after it. Each job's messages are shown by the window, one at a time,
// while the job waits for them to be closed.

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>

#include "core/directory_listing.h"
#include "core/message_dialog.h"

namespace ui {

class JobRunner : public QObject {
    Q_OBJECT
public:
    using Id = std::uint64_t;
    // Shows a message on the window's thread and returns once it is closed.
    using ShowMessage = std::function<void(std::string_view text)>;
    // Makes the progress that one batch reports to, on the batch's thread;
    // the runner passes its reports on while the window waits for the job.
    using NewProgress = std::function<std::unique_ptr<core::BatchProgress>()>;

    JobRunner(core::FileSystem& fs, NewProgress newProgress, ShowMessage showMessage);
    // The jobs still running are asked to stop after the file in hand, the
    // messages they wait for are taken as closed, and the job in hand is
    // waited for; a dropped job still running is not.
    ~JobRunner() override;

    // Runs `work` off the window's thread once the jobs before it have
    // ended; `done` gets its value on the window's thread, unless the job
    // was dropped first. A batch's progress goes to a progress of its own.
    template <class Value>
    Id run(std::function<Value(core::Services)> work, std::function<void(Value)> done);
    // Asks the job to stop after the file in hand; it still hands its value
    // back.
    void stop(Id job);
    // The window no longer waits for the job: it is asked to stop, and its
    // value is never handed back. A queued job never runs; one at work is
    // left to end on its own, however long the volume takes, and the jobs
    // after it go on without it.
    void drop(Id job);
    // Whether no job is queued or at work, dropped ones included.
    bool settled() const { return shared_->working.load() == 0; }
    // Waits at most `timeout` for the job to end; if it did, its value is
    // handed back before this returns. For the start, before the window
    // shows: a folder on a quick volume is read by then.
    bool waitFor(Id job, std::chrono::milliseconds timeout);

private:
    // A job as the runner's thread takes it: its work returns the step that
    // hands its value to the window's thread.
    struct Job {
        Id id = 0;
        std::stop_token stop;
        std::function<std::function<void()>(core::Services)> work;
    };
    // What the runner shares with its threads. Each thread keeps it, as a
    // thread left with a dropped job may end after the runner has gone.
    struct Shared {
        std::mutex mutex;
        // A job queued, a message closed, a value handed back, a thread left.
        std::condition_variable changed;
        std::deque<Job> queue;
        bool abandoned = false;        // the runner has gone
        Id handedBack = 0;             // the newest job whose value went to the window's thread
        std::atomic<int> working = 0;  // jobs queued or at work
    };
    // A thread of the runner: the job it works on, and whether it was left
    // with it (the job was dropped).
    struct Crew {
        Id job = 0;
        bool left = false;
    };
    // What a thread reaches the window and the volume through.
    struct Reach {
        JobRunner* runner;  // only while the thread is neither left nor abandoned
        core::FileSystem& fs;
        NewProgress newProgress;
    };
    class JobDialog;
    class JobProgress;

    // Queues `work` for the runner's thread.
    void launch(Id id, std::function<std::function<void()>(core::Services)> work);
    // A fresh thread takes the queue.
    void hire();
    // A thread of the runner: runs the queued jobs in order until it is
    // left or the runner goes.
    static void Work(Reach reach, std::shared_ptr<Shared> shared, std::shared_ptr<Crew> crew);
    // Whether the window still waits for the job's value; forgets it.
    bool take(Id id) { return stops_.erase(id) > 0; }

    core::FileSystem& fs_;
    NewProgress newProgress_;
    ShowMessage showMessage_;
    Id last_ = 0;
    std::map<Id, std::stop_source> stops_;  // the jobs whose value the window waits for
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::shared_ptr<Crew> crew_;  // the thread that takes the queue
    std::thread thread_;
};

template <class Value>
JobRunner::Id JobRunner::run(std::function<Value(core::Services)> work, std::function<void(Value)> done) {
    const Id id = ++last_;
    stops_.emplace(id, std::stop_source());
    launch(id, [this, id, work = std::move(work), done = std::move(done)](core::Services services) {
        auto value = std::make_shared<Value>(work(services));
        return std::function<void()>([this, id, value, done] {
            QMetaObject::invokeMethod(
                this,
                [this, id, value, done] {
                    if (take(id)) done(std::move(*value));
                },
                Qt::QueuedConnection);
        });
    });
    return id;
}

}  // namespace ui
