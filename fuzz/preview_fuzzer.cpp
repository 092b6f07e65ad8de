// Feeds arbitrary bytes to the preview loader as a JPEG file and as a bitmap
// file: the marker walks, libexif's reading of an Exif block and the
// thumbnail in it, and the decoders. Any result is fine as long as the loader
// either gives a picture of the preview's size or a failure; the sanitizers
// catch the rest.

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "geometry/fit_preview.h"
#include "ui/preview/preview.h"

namespace {

void Load(const QByteArray& bytes, preview::Format format) {
    const preview::Outcome outcome = preview::LoadFromBytes(bytes, format);
    if (!outcome.ok()) return;  // refused: a fine answer for most of these bytes
    const int longer = std::max(outcome.picture().width(), outcome.picture().height());
    if (longer != geometry::PreviewBox) std::abort();  // a picture, but not fitted
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    Load(bytes, preview::Format::Jpeg);
    Load(bytes, preview::Format::Bitmap);
    return 0;
}
