#include "ui/preview/loader.h"

#include <utility>

namespace preview {

Loader::Loader(QObject* parent) : Loader(LoadFunction(&Load), parent) {}

Loader::Loader(LoadFunction load, QObject* parent) : QObject(parent), load_(std::move(load)) {}

// The worker asks the load in hand to stop and lets it go; a result posted
// before this is dropped with this object's pending events.
Loader::~Loader() = default;

// The load reaches the loader only on the owner's thread: its thread may end
// after the loader.
void Loader::request(const std::string& path) {
    worker_.add([this, load = load_, path](ui::Worker::Errand& errand) {
        Picture outcome = load(path, errand.stop(), [this, &errand, &path](QImage picture) {
            errand.post([this, path, picture = std::move(picture)] { emit standIn(path, picture); });
        });
        errand.handBack([this, path, outcome = std::move(outcome)] { emit loaded(path, outcome); });
    });
}

void Loader::cancel() { worker_.dropAll(); }

}  // namespace preview
