// Feeds arbitrary bytes to the preview loader as a JPEG file and as a bitmap
// file: the marker walks, libexif's reading of an Exif block and the
// thumbnail in it, and the decoders. Any result is fine as long as the loader
// either gives a picture of the preview's size or a failure, and a stand-in
// of the preview's size if any; the sanitizers catch the rest.

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "geometry/fit_preview.h"
#include "ui/preview/preview.h"

namespace {

// A stand-in or a picture, each of the preview's size.
void ExpectFitted(const QImage& picture) {
    const int longer = std::max(picture.width(), picture.height());
    if (longer != geometry::PreviewBox) std::abort();  // a picture, but not fitted
}

void Load(const QByteArray& bytes, preview::Format format) {
    const preview::Picture outcome = preview::LoadFromBytes(bytes, format, ExpectFitted);
    if (!outcome.ok()) return;  // refused: a fine answer for most of these bytes
    ExpectFitted(outcome.value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    Load(bytes, preview::Format::Jpeg);
    Load(bytes, preview::Format::Bitmap);
    return 0;
}
