#include "ui/preview/loader.h"

#include <utility>

namespace preview {

Loader::Loader(QObject* parent) : Loader(&Load, parent) {}

Loader::Loader(LoadFunction load, QObject* parent)
    : QObject(parent), load_(std::move(load)), worker_([this] { work(); }) {}

Loader::~Loader() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        next_.reset();
    }
    wake_.notify_one();
    worker_.join();
    // A result posted before the join is dropped with this object's pending
    // events.
}

void Loader::request(const std::string& path) {
    ++generation_;
    {
        const std::lock_guard lock(mutex_);
        next_ = Request{path, generation_};
    }
    wake_.notify_one();
}

void Loader::cancel() {
    ++generation_;
    const std::lock_guard lock(mutex_);
    next_.reset();
}

void Loader::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || next_.has_value(); });
        if (stopping_) return;
        const Request request = std::move(*next_);
        next_.reset();
        lock.unlock();

        Outcome outcome = load_(request.path);
        QMetaObject::invokeMethod(
            this, [this, request, outcome = std::move(outcome)] { deliver(request.generation, request.path, outcome); },
            Qt::QueuedConnection);
        lock.lock();
    }
}

void Loader::deliver(std::uint64_t generation, const std::string& path, const Outcome& outcome) {
    if (generation != generation_) return;  // superseded while it was loading
    emit loaded(path, outcome);
}

}  // namespace preview
