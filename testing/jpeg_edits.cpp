#include "testing/jpeg_edits.h"

#include <cstdio>
#include <cstdlib>

namespace test {

namespace {

const QByteArray kStartOfScan("\xFF\xDA", 2);
const QByteArray kEndOfImage("\xFF\xD9", 2);

// These edits are made on pictures an encoder just wrote; one that lacks
// what the edit needs is a mistake of the caller.
qsizetype Found(qsizetype index, const char* what) {
    if (index < 0) {
        std::fprintf(stderr, "jpeg_edits: no %s in the picture\n", what);
        std::abort();
    }
    return index;
}

// Baseline, extended sequential or progressive: what the tests decode.
bool IsFrameCode(char code) { return code == '\xC0' || code == '\xC1' || code == '\xC2'; }

}  // namespace

QByteArray WithFrameSize(QByteArray jpeg, int width, int height) {
    qsizetype frame = jpeg.indexOf('\xFF');
    while (frame >= 0 && (frame + 1 == jpeg.size() || !IsFrameCode(jpeg[frame + 1]))) {
        frame = jpeg.indexOf('\xFF', frame + 1);
    }
    Found(frame, "frame header");
    // After the marker: length (2 bytes), precision (1), height (2), width (2).
    const char size[] = {char(height >> 8), char(height & 0xFF), char(width >> 8), char(width & 0xFF)};
    jpeg.replace(frame + 5, 4, QByteArray(size, 4));
    return jpeg;
}

// Scan headers and entropy-coded data hold no 0xFF 0xDA (a 0xFF there is
// followed by 0x00 or a restart code), so in an encoder's output the last
// such pair starts the last scan, which runs up to the end marker.
QByteArray WithLastScanRepeated(const QByteArray& jpeg, int times) {
    const qsizetype end = Found(jpeg.lastIndexOf(kEndOfImage), "end marker");
    const qsizetype scan = Found(jpeg.lastIndexOf(kStartOfScan, end), "scan");
    return jpeg.left(end) + jpeg.mid(scan, end - scan).repeated(times) + jpeg.mid(end);
}

QByteArray WithoutFirstScan(const QByteArray& jpeg) {
    const qsizetype scan = Found(jpeg.indexOf(kStartOfScan), "scan");
    const int headerLength =
        static_cast<unsigned char>(jpeg[scan + 2]) << 8 | static_cast<unsigned char>(jpeg[scan + 3]);
    // The scan's data ends at the first marker other than a restart marker.
    qsizetype end = jpeg.indexOf('\xFF', scan + 2 + headerLength);
    while (end >= 0 && end + 1 < jpeg.size() && (jpeg[end + 1] == '\0' || (jpeg[end + 1] & 0xF8) == 0xD0)) {
        end = jpeg.indexOf('\xFF', end + 2);
    }
    Found(end, "end of the first scan");
    return jpeg.left(scan) + jpeg.mid(end);
}

}  // namespace test
