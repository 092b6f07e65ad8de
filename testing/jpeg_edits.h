#pragma once
// Edits of a JPEG file's bytes that make the damaged and hostile pictures of
// the preview tests and benchmark from pictures an encoder wrote.

#include <QByteArray>

namespace test {

// The JPEG with the width and height of its frame header replaced: a header
// that claims a size its data cannot fill.
QByteArray WithFrameSize(QByteArray jpeg, int width, int height);

// The JPEG with its last scan repeated `times` more times before its end
// marker. The decoder passes over every block of the scan again each time,
// and a progressive picture's last scan may take only a few bytes.
QByteArray WithLastScanRepeated(const QByteArray& jpeg, int times);

// The JPEG without its first scan: for a progressive picture, the one that
// carries the DC coefficients of its components.
QByteArray WithoutFirstScan(const QByteArray& jpeg);

// The JPEG with the last `count` bytes of its first scan's data left out:
// the scan's data ends before its last blocks, as in a copy that lost bytes.
QByteArray WithFirstScanShortened(const QByteArray& jpeg, qsizetype count);

// The JPEG without its restart marker `index` (counted from 0) and the data
// that follows it up to the next marker: the restart markers after it come
// out of order, as in a copy that lost a block of its data.
QByteArray WithoutRestartInterval(const QByteArray& jpeg, int index);

// The JPEG with an Exif segment put right after its start marker, as cameras
// write it: the orientation tag (1 to 8) in the first directory, `padding`
// bytes that no entry points to (as a camera's maker notes), then `thumbnail`
// (a JPEG stream) in the second directory. The tag is of the Exif type
// `orientationType`: 3 (SHORT) as the standard has it, 4 (LONG) or 8
// (SSHORT).
QByteArray WithExifThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail, int orientation = 1, int padding = 0,
                             int orientationType = 3);

}  // namespace test
