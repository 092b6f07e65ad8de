#include "ui/preview/loader.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace preview {

// What the loader and its thread share. The thread holds it as long as it
// runs, so the loader may go first.
struct Loader::Shared {
    struct Request {
        std::string path;
        std::uint64_t generation;
    };

    explicit Shared(LoadFunction function) : load(std::move(function)) {}

    // Hands `deliver` to the loader's thread, unless the loader has gone.
    // Under the lock, so the loader cannot go while it is posted; once
    // posted, the loader's destruction drops it.
    template <typename Deliver>
    void post(Deliver deliver) {
        const std::lock_guard lock(mutex);
        if (owner == nullptr) return;
        QMetaObject::invokeMethod(
            owner, [owner = owner, deliver = std::move(deliver)] { deliver(*owner); }, Qt::QueuedConnection);
    }

    const LoadFunction load;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> next;  // the newest request not yet started
    std::stop_source inHand;      // of the load in hand
    Loader* owner = nullptr;      // null once the loader has gone
};

Loader::Loader(QObject* parent) : Loader(LoadFunction(&Load), parent) {}

Loader::Loader(LoadFunction load, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>(std::move(load))) {
    shared_->owner = this;
    std::thread([shared = shared_] { Work(shared); }).detach();
}

Loader::~Loader() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->owner = nullptr;
        shared_->next.reset();
        shared_->inHand.request_stop();
    }
    shared_->wake.notify_one();
    // A result posted before this is dropped with this object's pending
    // events.
}

void Loader::request(const std::string& path) {
    ++generation_;
    pending_ = true;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->next = Shared::Request{path, generation_};
        shared_->inHand.request_stop();
    }
    shared_->wake.notify_one();
}

void Loader::cancel() {
    ++generation_;
    pending_ = false;
    const std::lock_guard lock(shared_->mutex);
    shared_->next.reset();
    shared_->inHand.request_stop();
}

void Loader::Work(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->owner == nullptr || shared->next.has_value(); });
        if (shared->owner == nullptr) return;
        const Shared::Request request = std::move(*shared->next);
        shared->next.reset();
        shared->inHand = std::stop_source();
        const std::stop_token stop = shared->inHand.get_token();
        lock.unlock();

        const auto standIn = [&](QImage picture) {
            shared->post([request, picture = std::move(picture)](Loader& loader) {
                if (loader.current(request.generation)) emit loader.standIn(request.path, picture);
            });
        };
        Picture outcome = shared->load(request.path, stop, standIn);
        shared->post([request, outcome = std::move(outcome)](Loader& loader) {
            if (!loader.current(request.generation)) return;
            loader.pending_ = false;
            emit loader.loaded(request.path, outcome);
        });
        lock.lock();
    }
}

}  // namespace preview
