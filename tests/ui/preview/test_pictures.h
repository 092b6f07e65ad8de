#pragma once
// Pictures made on the spot for the preview tests.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <string>

namespace test {

// A picture whose left half is blue and right half red, so that a test can
// tell which way up it came out.
QImage Halves(QSize size, QImage::Format format = QImage::Format_RGB32);

// The picture encoded as "jpeg" or "bmp".
QByteArray Encode(const QImage& picture, const char* format, bool progressive = false);

// The JPEG with an Exif segment carrying the given orientation tag (1 to 8)
// put right after its start marker, as cameras write it.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation);

// The JPEG with the width and height of its frame header replaced.
QByteArray WithFrameSize(QByteArray jpeg, int width, int height);

// A scratch directory of its own for the running test, below TEST_TMPDIR.
std::string ScratchDir();

// Writes the bytes to dir/name (name taken as raw bytes) and returns the path.
std::string WriteFile(const std::string& dir, const std::string& name, const QByteArray& bytes);

}  // namespace test
