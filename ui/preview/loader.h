#pragma once
// Previews loaded off the window's thread, the last request winning.

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ui/preview/preview.h"

namespace preview {

// Loads previews on a thread of its own, one at a time, and hands each
// result back on the thread that owns the loader, through loaded(). Only the
// newest request counts:
//
// - request(path) returns at once and supersedes every earlier request. A
//   request that has not started yet is dropped unread; the result of one
//   that is being loaded is thrown away when it comes. So clicking through a
//   folder never waits for a picture that is no longer wanted: at most the
//   one load in hand finishes first.
// - loaded() fires once for the newest request, unless cancel() or a newer
//   request came first. It never fires for a superseded request, however
//   late its result arrives.
// - cancel() drops every request; use it when the preview is hidden (another
//   folder, another panel), so that no late result shows it again.
//
// The window's use:
//
//     connect(&loader, &preview::Loader::loaded, this,
//             [this](const std::string& path, const preview::Outcome& outcome) {
//                 if (outcome.ok()) show(outcome.picture()); else report(outcome.failure());
//             });
//     if (preview::FormatOf(path)) loader.request(path);
//
// Destroying the loader waits for the load in hand, if any (a preview takes
// well under a second), and delivers nothing more.
class Loader : public QObject {
    Q_OBJECT

public:
    using LoadFunction = std::function<Outcome(const std::string& path)>;

    explicit Loader(QObject* parent = nullptr);
    // With a load of its own, for tests: `load` runs on the loader's thread.
    explicit Loader(LoadFunction load, QObject* parent = nullptr);
    ~Loader() override;

    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // Asks for the preview of the file at `path` (raw bytes, as the directory
    // gave them), in place of every earlier request.
    void request(const std::string& path);

    // Drops every request: loaded() fires for none of them.
    void cancel();

signals:
    // The outcome of Load(path) for the newest request, on the owner's
    // thread.
    void loaded(const std::string& path, const preview::Outcome& outcome);

private:
    struct Request {
        std::string path;
        std::uint64_t generation;
    };

    void work();
    void deliver(std::uint64_t generation, const std::string& path, const Outcome& outcome);

    LoadFunction load_;
    std::uint64_t generation_ = 0;  // of the newest request; read and written on the owner's thread only

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> next_;  // the newest request not yet started
    bool stopping_ = false;
    std::thread worker_;  // last: it starts once everything above is ready
};

}  // namespace preview
