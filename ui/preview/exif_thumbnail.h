#pragma once
// The small picture that cameras store in a photo's Exif block, and the
// orientation tag that says how to turn the photo and that picture upright.
// The Exif block is read with libexif.

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <optional>

namespace preview {

struct ExifThumbnail {
    QByteArray jpeg;      // the thumbnail's JPEG stream, a copy; empty when there is none
    int orientation = 1;  // the first directory's orientation tag, 1 to 8; 1 when absent or invalid
};

// The thumbnail and orientation of an Exif block: the payload of a JPEG
// file's Exif segment, starting with "Exif\0\0". Nothing when libexif finds
// no Exif data in it.
std::optional<ExifThumbnail> ReadExifThumbnail(QByteArrayView exif);

// Whether the orientation tag turns the picture a quarter (tags 5 to 8), so
// that its upright width is its stored height.
bool TurnsAQuarter(int orientation);

// The picture as it is stored, turned upright as the orientation tag says,
// the way Qt's JPEG reader turns a picture that carries the tag itself.
QImage Upright(QImage picture, int orientation);

}  // namespace preview
