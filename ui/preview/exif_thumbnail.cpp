#include "ui/preview/exif_thumbnail.h"

#include <libexif/exif-data.h>

#include <QTransform>
#include <memory>

namespace preview {

namespace {

struct ExifDataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataRelease>;

constexpr int kUnturned = 1;

int OrientationTag(ExifData& data) {
    ExifEntry* entry = exif_content_get_entry(data.ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2) {
        return kUnturned;
    }
    const int tag = exif_get_short(entry->data, exif_data_get_byte_order(&data));
    return tag >= 1 && tag <= 8 ? tag : kUnturned;
}

// How each orientation tag turns the stored picture upright: mirrored left to
// right, upside down, then a quarter turn clockwise, in that order.
struct Turn {
    bool mirror;
    bool flip;
    bool quarter;
};
constexpr Turn kTurns[] = {
    {false, false, false},  // 1: as stored
    {true, false, false},   // 2: mirrored
    {true, true, false},    // 3: half a turn
    {false, true, false},   // 4: upside down
    {false, true, true},    // 5: upside down, a quarter clockwise
    {false, false, true},   // 6: a quarter clockwise
    {true, false, true},    // 7: mirrored, a quarter clockwise
    {true, true, true},     // 8: a quarter anticlockwise
};

const Turn& TurnOf(int orientation) {
    return kTurns[orientation >= 1 && orientation <= 8 ? orientation - 1 : kUnturned - 1];
}

}  // namespace

std::optional<ExifThumbnail> ReadExifThumbnail(QByteArrayView exif) {
    const ExifDataPtr data(exif_data_new());
    if (!data) return std::nullopt;
    // Taken as written: no tags added or changed to follow the standard.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(exif.data()), unsigned(exif.size()));
    if (data->ifd[EXIF_IFD_0]->count == 0 && data->size == 0) return std::nullopt;
    ExifThumbnail thumbnail;
    thumbnail.orientation = OrientationTag(*data);
    if (data->data != nullptr) thumbnail.jpeg = QByteArray(reinterpret_cast<const char*>(data->data), data->size);
    return thumbnail;
}

bool TurnsAQuarter(int orientation) { return TurnOf(orientation).quarter; }

QImage Upright(QImage picture, int orientation) {
    const Turn& turn = TurnOf(orientation);
    if (turn.mirror || turn.flip) picture = std::move(picture).mirrored(turn.mirror, turn.flip);
    if (turn.quarter) picture = picture.transformed(QTransform().rotate(90));
    return picture;
}

}  // namespace preview
