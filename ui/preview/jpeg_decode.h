#pragma once
// A JPEG stream held in memory, decoded with the JPEG library, which tells
// along the way where the stream's data could not give a row of the picture.

#include <QByteArrayView>
#include <QSize>
#include <QtGlobal>

#include "ui/preview/preview.h"

namespace preview {

// The picture in `bytes`, decoded at the smallest of the library's sizes, n
// eighths of its width and height (n from 1 to 8), that is at least
// `atLeast` each way; at full size when none is. Grey pictures come as
// Format_Grayscale8, the others as Format_RGB32.
//
// kDamaged when the library cannot decode it, or when rows of the picture
// could not be decoded from its data: a scan's data ends before its last
// blocks, a restart marker is missing or out of order, or the data holds a
// code that its tables do not. The library would fill such rows with grey
// or shift them. What costs no row passes: stray bytes between segments, the
// end marker missing after the last scan. kTooLarge when the picture at that size takes more
// than `limitBytes`; ENOMEM when its memory cannot be had.
Picture DecodeJpeg(QByteArrayView bytes, QSize atLeast, qint64 limitBytes);

}  // namespace preview
