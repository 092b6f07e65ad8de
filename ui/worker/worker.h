#pragma once
// Work done off the window's thread for an owner on it (a Qt object): each
// task runs on the worker's thread with a stop token of its own, and hands
// its value back on the owner's thread, unless the owner no longer wants it
// by then. A worker has one of two lanes:
//
// - InOrder: every task runs, one after another, in the order given. A task
//   dropped while at work keeps its thread to itself until it returns,
//   however long a volume takes, and a fresh thread takes the tasks after
//   it.
// - NewestWins: a task given supersedes every earlier one: those not
//   started never run, the one in hand is asked to stop and its value is
//   thrown away. One task runs at a time: the next starts once the one in
//   hand has returned.
//
// The worker's destruction asks its tasks to stop and drops those not
// started; on the InOrder lane it waits for the task in hand, unless that
// one was dropped, and on the NewestWins lane it never waits. Nothing comes
// to the owner's thread after it. A thread shares with the worker what it
// touches, so it may end after the worker and its owner.
//
// No task, stop request or step on the owner's thread runs under the lock
// the threads share, so a task's stop
// callback may take a lock that the task holds while it reaches the owner.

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
#include <thread>

namespace ui {

class Worker {
public:
    using Id = std::uint64_t;
    enum class Lane { InOrder, NewestWins };
    class Errand;
    // Runs on the worker's thread. It may touch what the owner lends it
    // only through its errand: the owner may be gone before it returns.
    using Task = std::function<void(Errand&)>;
    // Runs on the owner's thread.
    using Step = std::function<void()>;

    // Steps run as calls queued to `owner`, which must outlive the worker
    // (the worker is a member of its owner).
    Worker(QObject& owner, Lane lane);
    ~Worker();

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues `task`, on the NewestWins lane in place of every earlier one.
    Id add(Task task);
    // Asks the task to stop; its value is still wanted.
    void stop(Id id);
    // The owner no longer wants the task's value: it is asked to stop, and
    // never runs if it has not started.
    void drop(Id id);
    // Drops every task.
    void dropAll();
    // Whether the value of some task is wanted and not handed back yet.
    bool owing() const { return !shared_->wanted.empty(); }
    // Whether no task is queued or at work, dropped ones included.
    bool settled() const { return shared_->working.load() == 0; }
    // On the InOrder lane: waits at most `timeout` for the task to end; if it
    // did, its value is handed back before this returns.
    bool waitFor(Id id, std::chrono::milliseconds timeout);

private:
    struct Queued {
        Id id = 0;
        std::stop_token stop;
        Task task;
    };
    // A thread of the worker: the task it works on, and whether the worker
    // has given it up (its task was dropped while at work).
    struct Thread {
        Id task = 0;
        bool givenUp = false;
    };
    // What the worker shares with its threads.
    struct Shared {
        QObject* owner = nullptr;
        std::mutex mutex;
        // A task queued, a step answered, a value handed back.
        std::condition_variable changed;
        std::deque<Queued> queue;
        bool abandoned = false;        // the worker has gone
        Id handedBack = 0;             // the newest task whose value went to the owner's thread
        std::atomic<int> working = 0;  // tasks queued or at work
        // On the owner's thread only: the tasks whose value the owner wants.
        std::map<Id, std::stop_source> wanted;
    };

    // A fresh thread takes the queue.
    void startThread();
    // Runs the queued tasks in order until the thread is given up or the worker
    // goes.
    static void Work(std::shared_ptr<Shared> shared, std::shared_ptr<Thread> thread);
    // On the owner's thread: whether the owner still wants the task's value;
    // forgets it.
    static bool Take(Shared& shared, Id id) { return shared.wanted.erase(id) > 0; }

    const Lane lane_;
    Id last_ = 0;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;               // the thread that takes the queue
    std::shared_ptr<Thread> current_;  // and what it shares of itself
};

// What a task reaches its owner through, on the worker's thread. An errand
// is cut off once its task was dropped while at work or the worker has gone:
// nothing of it reaches the owner from then on.
class Worker::Errand {
public:
    Errand(std::shared_ptr<Shared> shared, const Thread& thread, Id id, std::stop_token stop)
        : shared_(std::move(shared)), thread_(thread), id_(id), stop_(std::move(stop)) {}

    std::stop_token stop() const { return stop_; }
    // Runs `step` on the owner's thread if the owner still wants the task's
    // value then.
    void post(Step step) { send(std::move(step), false); }
    // Hands the task's value back, once, as the task ends: `step` runs on
    // the owner's thread if the owner still wants the value then, and the
    // owner no longer waits for it.
    void handBack(Step step) { send(std::move(step), true); }
    // Runs `step` on the owner's thread, wanted or not, and returns once it
    // has run there, or once the errand is cut off.
    void ask(Step step);

private:
    bool cutOff() const { return thread_.givenUp || shared_->abandoned; }
    void send(Step step, bool last);

    std::shared_ptr<Shared> shared_;
    const Thread& thread_;
    Id id_;
    std::stop_token stop_;
};

}  // namespace ui
