#pragma once
// The structure of a JPEG stream, read in one pass over its bytes ahead of
// decoding, to learn how much work and memory decoding it will take and
// whether its data can be whole.

#include <QByteArrayView>
#include <QtGlobal>
#include <limits>
#include <optional>
#include <vector>

namespace preview {

struct JpegComponent {
    int horizontalSampling;  // 1 to 4
    int verticalSampling;    // 1 to 4
    int id = 0;              // as the scan headers name it
};

struct JpegFrame {
    int width = 0;
    int height = 0;
    bool progressive = false;
    std::vector<JpegComponent> components;
    int firstScanComponents = 0;  // how many components the first scan holds
    int scans = 0;
    // The 8 x 8 blocks that the decoder's entropy decoding passes over, each
    // block counted once for every scan that holds its component: the work
    // of decoding grows with this, however small the output.
    qint64 blockVisits = 0;
};

// Walks the whole stream from its start marker to its end marker, passing
// over the entropy-coded data of every scan. Nothing when the bytes are not
// a stream that the decoder reads (Huffman coding, 8 bits a sample, one to
// four components), or when its data cannot be whole: it ends within a
// segment, or before its end marker while a coefficient of a component has
// not been coded down to its last bit (a copy cut short between scans), a
// scan that carries DC coefficients holds fewer bits than it has blocks
// (each block takes at least one), or a component never gets its DC
// coefficients. A picture like that would be shown with its missing part
// grey. (A stream that lacks only its end marker is walked; whether the data
// of its last scan is whole, only decoding tells.) Nothing too, and the walk
// stops there, once the stream has more scans or block visits than `limits`
// allow.
struct JpegWalkLimits {
    int scans = std::numeric_limits<int>::max();
    qint64 blockVisits = std::numeric_limits<qint64>::max();
};
std::optional<JpegFrame> ReadJpegFrame(QByteArrayView bytes, JpegWalkLimits limits = {});

// The bytes of the coefficient buffer that the decoder keeps for the whole
// picture when it cannot decode in one pass: a progressive picture, or one
// whose components come in separate scans. Zero for a picture it streams.
// This buffer grows with the stored size, however small the output.
qint64 WholePictureBufferBytes(const JpegFrame& frame);

// The start of a JPEG stream, up to and with its frame header: what can be
// learnt from a file's first blocks without reading its picture data.
struct JpegHead {
    JpegFrame frame;  // size and components; no scans counted
    // The payload of the first Exif segment before the frame header (an APP1
    // segment whose payload starts with "Exif\0\0"), a view into the bytes
    // walked; empty when there is none.
    QByteArrayView exif;
};

// Walks the segments from the start marker to the frame header. Nothing when
// the bytes end before the frame header or are not a JPEG stream, a scan or
// the end marker comes first, or the frame header is not one that the
// decoder reads (as ReadJpegFrame judges it).
std::optional<JpegHead> ReadJpegHead(QByteArrayView bytes);

}  // namespace preview
