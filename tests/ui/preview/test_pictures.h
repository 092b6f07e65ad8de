#pragma once
// Pictures made on the spot for the preview tests.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <string>
#include <utility>
#include <vector>

#include "testing/jpeg_edits.h"

namespace test {

// A picture whose left half is blue and right half red, so that a test can
// tell which way up it came out.
QImage Halves(QSize size, QImage::Format format = QImage::Format_RGB32);

// The picture encoded as "jpeg" or "bmp".
QByteArray Encode(const QImage& picture, const char* format, bool progressive = false);

// How EncodeJpeg writes a picture: Halves() of the size, or one flat grey
// (cheap to encode, and its scans that carry no DC coefficients take only a
// few bytes), with the sampling factors of each component (empty: the
// library's 2x2, 1x1, 1x1 for colour), progressive or not, with a restart
// marker after every unit or not.
struct JpegRecipe {
    enum class Colour { Grey, YCbCr, Cmyk };
    QSize size;
    Colour colour = Colour::YCbCr;
    std::vector<std::pair<int, int>> sampling{};
    bool progressive = false;
    bool flat = false;
    bool restarts = false;
};

// A JPEG written by the JPEG library with the choices that Qt's writer does
// not offer. Its rows are made one at a time, so a picture of any size takes
// little memory beyond what the encoder holds.
QByteArray EncodeJpeg(const JpegRecipe& recipe);

// A progressive grey JPEG of one flat mid-grey, written directly: one scan
// of DC coefficients, all zero, one bit a block, and no AC scan. Any size
// takes no time to write and an eighth of a byte a block.
QByteArray FlatProgressiveJpeg(QSize size);

// The JPEG with an Exif segment carrying the given orientation tag (1 to 8)
// and `padding` bytes of further Exif data put right after its start marker,
// as cameras write it.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation, int padding = 0);

// How EncodeBitmap writes a picture: bits a pixel (1 and 8 with a palette
// of the picture's colours, 16 as 5-5-5 or, with `bitfields`, as 5-6-5, 24,
// or 32 with an alpha channel), and its rows from the bottom up, as most
// programs store them, or from the top down (a negative height).
struct BitmapRecipe {
    int bits = 24;
    bool topDown = false;
    bool bitfields = false;
};

// A Windows bitmap of the picture, with the choices that Qt's writer does
// not offer. Colours are rounded to the bits their channels have; a palette
// holds at most 256 of them.
QByteArray EncodeBitmap(const QImage& picture, const BitmapRecipe& recipe);

// A fresh scratch directory of its own for the running test, named after it.
std::string ScratchDir();

// Writes the bytes to dir/name (name taken as raw bytes) and returns the path.
std::string WriteFile(const std::string& dir, const std::string& name, const QByteArray& bytes);

}  // namespace test
