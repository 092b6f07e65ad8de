// Feeds arbitrary bytes to the preview loader as a JPEG file and as a bitmap
// file. Any result is fine as long as the loader either gives a picture of
// the preview's size or raises EMyException; the sanitizers catch the rest.

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "geometry/fit_preview.h"
#include "ui/preview/preview.h"

namespace {

void Load(const QByteArray& bytes, const char* extension) {
    try {
        const QImage picture = LoadPreviewFromBytes(bytes, extension);
        const int longer = std::max(picture.width(), picture.height());
        if (longer != geometry::PreviewBox) std::abort();  // a picture, but not fitted
    } catch (const EMyException&) {
        // refused: a fine answer for most of these bytes
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    Load(bytes, "jpg");
    Load(bytes, "bmp");
    return 0;
}
