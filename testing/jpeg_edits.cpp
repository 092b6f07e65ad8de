#include "testing/jpeg_edits.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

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

namespace {

bool IsRestartCode(char code) { return (code & 0xF8) == 0xD0; }

// Where the data of the first scan starts, after its header, and where it
// ends: at the first marker other than a restart marker.
std::pair<qsizetype, qsizetype> FirstScanData(const QByteArray& jpeg) {
    const qsizetype scan = Found(jpeg.indexOf(kStartOfScan), "scan");
    const int headerLength =
        static_cast<unsigned char>(jpeg[scan + 2]) << 8 | static_cast<unsigned char>(jpeg[scan + 3]);
    const qsizetype start = scan + 2 + headerLength;
    qsizetype end = jpeg.indexOf('\xFF', start);
    while (end >= 0 && end + 1 < jpeg.size() && (jpeg[end + 1] == '\0' || IsRestartCode(jpeg[end + 1]))) {
        end = jpeg.indexOf('\xFF', end + 2);
    }
    Found(end, "end of the first scan");
    return {start, end};
}

}  // namespace

QByteArray WithoutFirstScan(const QByteArray& jpeg) {
    const qsizetype scan = jpeg.indexOf(kStartOfScan);
    return jpeg.left(scan) + jpeg.mid(FirstScanData(jpeg).second);
}

QByteArray WithFirstScanShortened(const QByteArray& jpeg, qsizetype count) {
    const auto [start, end] = FirstScanData(jpeg);
    Found(end - start > count ? 0 : -1, "data enough in the first scan");
    return jpeg.left(end - count) + jpeg.mid(end);
}

// In entropy-coded data a 0xFF is followed by 0x00 or a restart code.
QByteArray WithoutRestartInterval(const QByteArray& jpeg, int index) {
    const auto [start, end] = FirstScanData(jpeg);
    std::vector<qsizetype> restarts;
    for (qsizetype at = jpeg.indexOf('\xFF', start); at >= 0 && at < end; at = jpeg.indexOf('\xFF', at + 2)) {
        if (IsRestartCode(jpeg[at + 1])) restarts.push_back(at);
    }
    Found(index + 1 < qsizetype(restarts.size()) ? 0 : -1, "restart marker after the one left out");
    return jpeg.left(restarts[std::size_t(index)]) + jpeg.mid(restarts[std::size_t(index) + 1]);
}

namespace {

QByteArray BigEndian(quint32 value, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i) out += char(value >> (8 * i) & 0xFF);
    return out;
}

// A directory entry of a big-endian TIFF block: tag, type (3 SHORT, 4 LONG,
// 8 SSHORT), one value, the value left-aligned in four bytes.
QByteArray Entry(int tag, int type, quint32 value) {
    const bool twoBytes = type == 3 || type == 8;
    const QByteArray field = twoBytes ? BigEndian(value, 2) + QByteArray(2, '\0') : BigEndian(value, 4);
    return BigEndian(quint32(tag), 2) + BigEndian(quint32(type), 2) + BigEndian(1, 4) + field;
}

}  // namespace

QByteArray WithExifThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail, int orientation, int padding,
                             int orientationType) {
    constexpr int kShort = 3;
    constexpr int kLong = 4;
    constexpr quint32 kHeader = 8;
    constexpr quint32 kFirstDirectory = 2 + 12 + 4;       // one entry, then the next directory's offset
    constexpr quint32 kSecondDirectory = 2 + 3 * 12 + 4;  // three entries, no further directory
    const quint32 second = kHeader + kFirstDirectory + quint32(padding);
    const quint32 data = second + kSecondDirectory;

    QByteArray tiff("MM\0\x2A", 4);
    tiff += BigEndian(kHeader, 4);
    tiff += BigEndian(1, 2) + Entry(0x0112, orientationType, quint32(orientation)) + BigEndian(second, 4);
    tiff += QByteArray(padding, '\x5A');
    tiff += BigEndian(3, 2);
    tiff += Entry(0x0103, kShort, 6);    // compression: JPEG
    tiff += Entry(0x0201, kLong, data);  // where the thumbnail starts
    tiff += Entry(0x0202, kLong, quint32(thumbnail.size()));
    tiff += BigEndian(0, 4);
    tiff += thumbnail;

    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    Found(payload.size() + 2 <= 0xFFFF ? 0 : -1, "room for the thumbnail in one Exif segment");
    return jpeg.left(2) + "\xFF\xE1" + BigEndian(quint32(payload.size() + 2), 2) + payload + jpeg.mid(2);
}

}  // namespace test
