#pragma once
// The one way the window works on a volume: opening a folder, a batch, a
// single rename, rediscovering the volumes. Each job takes values in, runs
// on the runner's thread, and hands one value back on the window's thread,
// so that the window goes on painting and answering the window manager
// however slow the volume is. Jobs run one after another, in the order they
// were given; each one's messages are shown by the window, one at a time,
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

class StatusLine;

class JobRunner : public QObject {
    Q_OBJECT
public:
    using Id = std::uint64_t;
    // Shows a message on the window's thread and returns once it is closed.
    using ShowMessage = std::function<void(std::string_view text)>;

    JobRunner(core::FileSystem& fs, StatusLine& status, ShowMessage showMessage);
    // The jobs still running are asked to stop after the file in hand, the
    // messages they wait for are taken as closed, and they are waited for.
    ~JobRunner() override;

    // Runs `work` off the window's thread once the jobs before it have
    // ended; `done` gets its value on the window's thread, unless the job
    // was dropped first. A batch's progress goes to the status line.
    template <class Value>
    Id run(std::function<Value(core::Services)> work, std::function<void(Value)> done);
    // Asks the job to stop after the file in hand; it still hands its value
    // back.
    void stop(Id job);
    // The window no longer waits for the job: it is asked to stop, and its
    // value is never handed back.
    void drop(Id job);
    // Whether no job is queued or at work, dropped ones included.
    bool settled() const { return working_.load() == 0; }
    // Waits at most `timeout` for the job to end; if it did, its value is
    // handed back before this returns. For the start, before the window
    // shows: a folder on a quick volume is read by then.
    bool waitFor(Id job, std::chrono::milliseconds timeout);

private:
    // Messages of a job are handed to the window's thread, and the job waits
    // until they are closed or the runner goes.
    class JobDialog final : public core::MessageDialog {
    public:
        explicit JobDialog(JobRunner& runner) : runner_(runner) {}
        void show(std::string_view text) override;

    private:
        JobRunner& runner_;
    };

    // Queues `job` for the runner's thread.
    void launch(Id id, std::function<void(core::Services)> job);
    // The runner's thread: runs the queued jobs in order until the runner
    // goes.
    void work(std::stop_token stop);
    // Whether the window still waits for the job's value; forgets it.
    bool take(Id id) { return stops_.erase(id) > 0; }

    core::FileSystem& fs_;
    StatusLine& status_;
    ShowMessage showMessage_;
    JobDialog dialog_{*this};
    Id last_ = 0;
    std::map<Id, std::stop_source> stops_;  // the jobs whose value the window waits for
    std::atomic<int> working_ = 0;          // jobs queued or running

    // A message waits here until the window has closed it, or until the
    // runner goes away.
    std::mutex mutex_;
    std::condition_variable answered_;
    bool abandoned_ = false;
    // The newest job whose value has been sent to the window's thread.
    Id handedBack_ = 0;
    std::condition_variable handed_;
    // Jobs waiting for the runner's thread, with their stop tokens.
    std::deque<std::pair<std::stop_token, std::function<void(core::Services)>>> queue_;
    std::condition_variable queued_;
    std::jthread worker_;  // last: it starts once everything above is ready
};

template <class Value>
JobRunner::Id JobRunner::run(std::function<Value(core::Services)> work, std::function<void(Value)> done) {
    const Id id = ++last_;
    stops_.emplace(id, std::stop_source());
    launch(id, [this, id, work = std::move(work), done = std::move(done)](core::Services services) mutable {
        auto value = std::make_shared<Value>(work(services));
        QMetaObject::invokeMethod(
            this,
            [this, id, value, done = std::move(done)] {
                if (take(id)) done(std::move(*value));
            },
            Qt::QueuedConnection);
        {
            const std::scoped_lock lock(mutex_);
            handedBack_ = id;
        }
        handed_.notify_all();
    });
    return id;
}

}  // namespace ui
