/*
 * Runs tasks one at a time on a background thread and carries their results to the owner's thread
 * as queued Qt calls. add puts a task in the shared queue, Work takes it out and runs it with an
 * Errand, and the errand's send or ask posts steps back. The mutex guards the queue and what the
 * threads tell each other, while the map of wanted tasks goes unlocked because it is used on the
 * owner's thread alone.
 */
#include "ui/worker/worker.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace ui {

Worker::Worker(QObject& owner, Lane lane) : lane_(lane), shared_(std::make_shared<Shared>()) {
    shared_->owner = &owner;
    startThread();
}

// A thread given up with a dropped task may be waiting for a volume that never
// answers: it ends on its own, or with the process.
Worker::~Worker() {
    std::deque<Queued> unstarted;  // let go of outside the lock
    {
        const std::scoped_lock lock(shared_->mutex);
        shared_->abandoned = true;
        shared_->working -= static_cast<int>(shared_->queue.size());
        unstarted.swap(shared_->queue);
    }
    for (auto& [id, stop] : shared_->wanted) stop.request_stop();
    // Also wakes a task blocked in ask: the join below would otherwise wait forever, as the
    // owner's thread could not run its step.
    shared_->changed.notify_all();
    if (lane_ == Lane::InOrder)
        thread_.join();
    else
        thread_.detach();
}

void Worker::startThread() {
    current_ = std::make_shared<Thread>();
    thread_ = std::thread(&Worker::Work, shared_, current_);
}

Worker::Id Worker::add(Task task) {
    if (lane_ == Lane::NewestWins) dropAll();
    const Id id = ++last_;
    const std::stop_token stop = shared_->wanted[id].get_token();
    // Counted before it is queued, so a quick thread cannot subtract it first.
    ++shared_->working;
    {
        const std::scoped_lock lock(shared_->mutex);
        shared_->queue.push_back({id, stop, std::move(task)});
    }
    shared_->changed.notify_all();
    return id;
}

void Worker::stop(Id id) {
    if (const auto found = shared_->wanted.find(id); found != shared_->wanted.end()) found->second.request_stop();
}

void Worker::drop(Id id) {
    // Must precede Take, which erases the stop source used here.
    stop(id);
    Take(*shared_, id);
    Task unstarted;  // let go of outside the lock
    {
        const std::scoped_lock lock(shared_->mutex);
        if (const auto queued = std::ranges::find(shared_->queue, id, &Queued::id); queued != shared_->queue.end()) {
            unstarted = std::move(queued->task);
            shared_->queue.erase(queued);
            --shared_->working;
            return;
        }
        if (lane_ == Lane::NewestWins || current_->task != id) return;
        // The volume may never answer: the thread is given up to the task, and
        // a fresh one takes the queue.
        current_->givenUp = true;
        // Assigning to a std::thread that is still joinable ends the process, so the old one is
        // detached first.
        thread_.detach();
        startThread();
    }
    shared_->changed.notify_all();
}

void Worker::dropAll() {
    while (!shared_->wanted.empty()) drop(shared_->wanted.begin()->first);
}

// Ids grow and this lane hands back in order, so a handedBack of 5 also answers for task 3. Call
// it on the owner's thread, where sendPostedEvents then runs the queued step.
bool Worker::waitFor(Id id, std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(shared_->mutex);
        if (!shared_->changed.wait_for(lock, timeout, [&] { return shared_->handedBack >= id; })) return false;
    }
    QCoreApplication::sendPostedEvents(shared_->owner, QEvent::MetaCall);
    return true;
}

void Worker::Work(std::shared_ptr<Shared> shared, std::shared_ptr<Thread> thread) {
    for (;;) {
        Queued queued;
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return thread->givenUp || shared->abandoned || !shared->queue.empty(); });
            if (thread->givenUp || shared->abandoned) return;
            queued = std::move(shared->queue.front());
            shared->queue.pop_front();
            // Set under the same lock as the removal, so drop finds the task either queued or at
            // work.
            thread->task = queued.id;
        }
        Errand errand(shared, *thread, queued.id, queued.stop);
        queued.task(errand);
        const std::scoped_lock lock(shared->mutex);
        thread->task = 0;
        --shared->working;
    }
}

// Posted under the lock: the owner is still there, and the step is dropped
// with its calls if it goes first.
void Worker::Errand::send(Step step, bool last) {
    {
        const std::scoped_lock lock(shared_->mutex);
        if (cutOff()) return;
        QMetaObject::invokeMethod(
            shared_->owner,
            [shared = shared_, id = id_, last, step = std::move(step)] {
                if (shared->abandoned) return;
                if (last ? Take(*shared, id) : shared->wanted.contains(id)) step();
            },
            Qt::QueuedConnection);
        // Set once the call is posted, so a waitFor that wakes finds it there to deliver.
        if (last) shared_->handedBack = id_;
    }
    if (last) shared_->changed.notify_all();
}

void Worker::Errand::ask(Step step) {
    // Shared because the queued call may outlive an ask that was cut off.
    auto answered = std::make_shared<bool>(false);
    std::unique_lock lock(shared_->mutex);
    if (cutOff()) return;
    QMetaObject::invokeMethod(
        shared_->owner,
        [shared = shared_, answered, step = std::move(step)] {
            if (!shared->abandoned) step();
            {
                // Without the lock, the change could fall between the waiter's check and its
                // sleep, and the wake-up would be lost.
                const std::scoped_lock answering(shared->mutex);
                *answered = true;
            }
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    shared_->changed.wait(lock, [&] { return *answered || cutOff(); });
}

}  // namespace ui
