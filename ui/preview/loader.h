#pragma once
// Previews loaded off the window's thread, the last request winning.

#include <QImage>
#include <QObject>
#include <string>

#include "ui/preview/preview.h"
#include "ui/worker/worker.h"

namespace preview {

// Loads previews on a thread of its own, one at a time, and hands each
// result back on the thread that owns the loader. Only the newest request
// counts:
//
// - request(path) returns at once and supersedes every earlier request. A
//   request that has not started yet is dropped unread; one that is being
//   loaded is asked to stop, and its result is thrown away when it comes.
//   So clicking through a folder never waits for a picture that is no
//   longer wanted: at most the read in hand, a few hundred kilobytes,
//   finishes first.
// - standIn() may fire first, with the photo's thumbnail, as soon as the
//   file's first blocks are read; loaded() then fires once, with the picture
//   or why there is none. Neither fires for a superseded request, however
//   late its result arrives, nor after cancel().
// - cancel() drops every request; use it when the preview is hidden (another
//   folder, another panel), so that no late result shows it again.
//
// The window's use:
//
//     connect(&loader, &preview::Loader::standIn, this, [this](auto& path, const QImage& picture) {
//         show(picture);
//     });
//     connect(&loader, &preview::Loader::loaded, this, [this](auto& path, const preview::Picture& outcome) {
//         if (outcome.ok()) show(outcome.value()); else report(outcome.result());
//     });
//     if (preview::FormatOf(path)) loader.request(path);
//
// Destroying the loader never waits: a load in hand is asked to stop and
// left to its thread, which owns everything it touches and ends on its own;
// nothing more is delivered. A read from a volume that never answers keeps
// that thread until the process ends, and no longer.
class Loader : public QObject {
    Q_OBJECT

public:
    explicit Loader(QObject* parent = nullptr);
    // With a load of its own, for tests: `load` runs on the loader's thread.
    explicit Loader(LoadFunction load, QObject* parent = nullptr);
    ~Loader() override;

    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // Asks for the preview of the file at `path` (raw bytes, as the directory
    // gave them), in place of every earlier request.
    void request(const std::string& path);

    // Drops every request: nothing more is delivered for any of them.
    void cancel();
    // Whether the newest request, neither cancelled nor superseded, has not
    // been answered by loaded() yet.
    bool pending() const { return worker_.owing(); }

signals:
    // The thumbnail that stands in for the picture of the newest request
    // while the picture is read, on the owner's thread.
    void standIn(const std::string& path, const QImage& picture);
    // The outcome of Load(path) for the newest request, on the owner's
    // thread.
    void loaded(const std::string& path, const preview::Picture& outcome);

private:
    const LoadFunction load_;
    ui::Worker worker_{*this, ui::Worker::Lane::NewestWins};
};

}  // namespace preview
