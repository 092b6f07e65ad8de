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
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "core/directory_listing.h"
#include "core/message_dialog.h"
#include "ui/worker/worker.h"

namespace ui {

class JobRunner : public QObject {
    Q_OBJECT
public:
    using Id = Worker::Id;
    // Shows a message on the window's thread and returns once it is closed.
    using ShowMessage = std::function<void(std::string_view text)>;

    JobRunner(core::FileSystem& fs, ShowMessage showMessage);
    // The jobs still running are asked to stop after the file in hand, the
    // messages they wait for are taken as closed, and the job in hand is
    // waited for; a dropped job still running is not.
    ~JobRunner() override;

    // Runs `work` off the window's thread once the jobs before it have
    // ended; `done` gets its value on the window's thread, unless the job
    // was dropped first. A batch reports its progress to none: a job that
    // reports it sets its own.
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
    bool settled() const { return worker_.settled(); }
    // Waits at most `timeout` for the job to end; if it did, its value is
    // handed back before this returns. For the start, before the window
    // shows: a folder on a quick volume is read by then.
    bool waitFor(Id job, std::chrono::milliseconds timeout);

private:
    // A job's messages are shown on the window's thread, one at a time, and
    // the job waits until each is closed, or until it is dropped or the
    // runner goes.
    class JobDialog final : public core::MessageDialog {
    public:
        JobDialog(Worker::Errand& errand, JobRunner& runner) : errand_(errand), runner_(runner) {}
        void show(std::string_view text) override;

    private:
        Worker::Errand& errand_;
        JobRunner& runner_;  // reached on the window's thread only
    };

    core::FileSystem& fs_;
    ShowMessage showMessage_;
    Worker worker_{*this, Worker::Lane::InOrder};
};

// A thread given up with a dropped job may outlive the runner: the job takes
// the file system with it, and reaches the runner only on the window's
// thread.
template <class Value>
JobRunner::Id JobRunner::run(std::function<Value(core::Services)> work, std::function<void(Value)> done) {
    return worker_.add([this, &fs = fs_, work = std::move(work), done = std::move(done)](Worker::Errand& errand) {
        JobDialog dialog(errand, *this);
        auto value = std::make_shared<Value>(work(core::Services{fs, dialog, nullptr, errand.stop()}));
        errand.handBack([done, value] { done(std::move(*value)); });
    });
}

}  // namespace ui
