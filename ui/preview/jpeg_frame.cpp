#include "ui/preview/jpeg_frame.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace preview {

namespace {

enum Marker : int {
    kStartOfImage = 0xD8,
    kEndOfImage = 0xD9,
    kStartOfScan = 0xDA,
    kTemporary = 0x01,
    kFirstRestart = 0xD0,
    kLastRestart = 0xD7,
    kHuffmanTable = 0xC4,
    kReservedExtension = 0xC8,
    kArithmeticCoding = 0xCC,
    kBaseline = 0xC0,
    kExtendedSequential = 0xC1,
    kProgressive = 0xC2,
    kApplication1 = 0xE1,  // where cameras put the Exif block
};

constexpr int kBlockSide = 8;
constexpr qint64 kBytesPerBlock = kBlockSide * kBlockSide * 2;  // 64 coefficients of 16 bits
constexpr int kBitsPerSample = 8;                               // the only precision the decoder is built for
constexpr int kCoefficients = kBlockSide * kBlockSide;

// Reads a run of bytes in memory; every read checks the end.
class Cursor {
public:
    explicit Cursor(QByteArrayView bytes) : next_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    std::optional<int> byte() {
        if (next_ == end_) return std::nullopt;
        return static_cast<unsigned char>(*next_++);
    }

    std::optional<int> word() {
        const auto high = byte();
        const auto low = byte();
        if (!high || !low) return std::nullopt;
        return *high << 8 | *low;
    }

    qsizetype left() const { return end_ - next_; }
    QByteArrayView rest() const { return QByteArrayView(next_, left()); }

    // The payload of the marker segment that starts here, after its length
    // field; nothing when the length is invalid or runs past the end.
    std::optional<Cursor> segment() {
        const auto length = word();
        if (!length || *length < 2 || *length - 2 > left()) return std::nullopt;
        const Cursor payload(QByteArrayView(next_, *length - 2));
        next_ += *length - 2;
        return payload;
    }

    // Passes over the entropy-coded data of a scan, up to the marker that
    // ends it, and gives the bytes passed. Stuffed bytes (0xFF 0x00), fill
    // bytes and restart markers belong to the data, as for the decoder.
    qsizetype passEntropyCodedData() {
        const char* start = next_;
        for (;;) {
            const auto* mark = static_cast<const char*>(std::memchr(next_, 0xFF, size_t(left())));
            if (mark == nullptr) {
                next_ = end_;
                break;
            }
            const char* code = mark + 1;
            while (code != end_ && static_cast<unsigned char>(*code) == 0xFF) ++code;
            if (code == end_) {
                next_ = end_;
                break;
            }
            const int value = static_cast<unsigned char>(*code);
            if (value != 0x00 && (value < kFirstRestart || value > kLastRestart)) {
                next_ = mark;
                break;
            }
            next_ = code + 1;
        }
        return next_ - start;
    }

private:
    const char* next_;
    const char* end_;
};

// The next marker code, passing over stray bytes before it and the fill
// bytes 0xFF that may pad it, as the decoder does.
std::optional<int> NextMarker(Cursor& in) {
    for (;;) {
        auto byte = in.byte();
        while (byte && *byte != 0xFF) byte = in.byte();
        while (byte && *byte == 0xFF) byte = in.byte();
        if (!byte) return std::nullopt;
        if (*byte != 0x00) return byte;  // 0xFF 0x00 is a stuffed data byte, not a marker
    }
}

bool StandsAlone(int marker) { return marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart); }

// SOF0 to SOF15, less the three codes of that range that mean something else.
bool StartsFrame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != kHuffmanTable && marker != kReservedExtension &&
           marker != kArithmeticCoding;
}

// Huffman-coded, sequential or progressive: what cameras and editors write.
// Arithmetic coding can pack a picture of any size into a few bytes, so its
// data cannot be weighed against its size; lossless and hierarchical frames
// the decoder does not read.
bool Decodable(int marker) { return marker == kBaseline || marker == kExtendedSequential || marker == kProgressive; }

bool ValidSampling(int factor) { return factor >= 1 && factor <= 4; }

// The frame header: precision, height, width, and for each component its id,
// sampling factors and quantisation table, filling the segment exactly.
std::optional<JpegFrame> ReadFrameHeader(Cursor header, int marker) {
    constexpr int perComponent = 3;
    const auto precision = header.byte();
    const auto height = header.word();
    const auto width = header.word();
    const auto count = header.byte();
    if (!precision || !height || !width || !count) return std::nullopt;
    if (*precision != kBitsPerSample || *height == 0 || *width == 0 || *count < 1 || *count > 4) return std::nullopt;
    if (header.left() != perComponent * *count) return std::nullopt;

    JpegFrame frame;
    frame.width = *width;
    frame.height = *height;
    frame.progressive = marker == kProgressive;
    for (int i = 0; i < *count; ++i) {
        const int id = *header.byte();
        const int sampling = *header.byte();
        header.byte();  // quantisation table
        const JpegComponent component{sampling >> 4, sampling & 0x0F, id};
        if (!ValidSampling(component.horizontalSampling) || !ValidSampling(component.verticalSampling)) {
            return std::nullopt;
        }
        frame.components.push_back(component);
    }
    return frame;
}

struct ScanHeader {
    std::vector<int> components;  // indices into the frame's components
    int spectralStart = 0;        // 0 when the scan carries DC coefficients
    int spectralEnd = 0;
    int successiveHigh = 0;  // 0 in a first scan of its coefficients, else a refinement
    int successiveLow = 0;   // 0 when the scan codes its coefficients down to their last bit
};

// The scan header: the components it holds, by id, with their tables, then
// the spectral range and successive approximation, filling the segment.
std::optional<ScanHeader> ReadScanHeader(Cursor header, const JpegFrame& frame) {
    constexpr int perComponent = 2;
    constexpr int spectralAndApproximation = 3;
    const auto count = header.byte();
    if (!count || *count < 1 || *count > 4 || header.left() != perComponent * *count + spectralAndApproximation) {
        return std::nullopt;
    }
    ScanHeader scan;
    for (int i = 0; i < *count; ++i) {
        const int id = *header.byte();
        header.byte();  // entropy tables
        const auto& components = frame.components;
        const auto found =
            std::find_if(components.begin(), components.end(), [id](const JpegComponent& c) { return c.id == id; });
        const int index = int(found - components.begin());
        if (found == components.end() || std::ranges::count(scan.components, index) != 0) return std::nullopt;
        scan.components.push_back(index);
    }
    scan.spectralStart = *header.byte();
    scan.spectralEnd = *header.byte();
    const int approximation = *header.byte();
    scan.successiveHigh = approximation >> 4;
    scan.successiveLow = approximation & 0x0F;
    return scan;
}

qint64 DivideRoundingUp(qint64 value, qint64 divisor) { return (value + divisor - 1) / divisor; }

qint64 RoundUpToMultiple(qint64 value, qint64 step) { return DivideRoundingUp(value, step) * step; }

// The blocks of one component: each component is stored at its own
// resolution in 8 x 8 blocks. A scan of that component alone codes the
// blocks that cover it; an interleaved scan, and the decoder's buffer, whole
// units of its sampling factors.
qint64 ComponentBlocks(const JpegFrame& frame, const JpegComponent& component, bool wholeUnits) {
    int maxHorizontal = 1;
    int maxVertical = 1;
    for (const JpegComponent& each : frame.components) {
        maxHorizontal = std::max(maxHorizontal, each.horizontalSampling);
        maxVertical = std::max(maxVertical, each.verticalSampling);
    }
    const qint64 blocksWide =
        DivideRoundingUp(qint64{frame.width} * component.horizontalSampling, qint64{maxHorizontal} * kBlockSide);
    const qint64 blocksHigh =
        DivideRoundingUp(qint64{frame.height} * component.verticalSampling, qint64{maxVertical} * kBlockSide);
    if (!wholeUnits) return blocksWide * blocksHigh;
    return RoundUpToMultiple(blocksWide, component.horizontalSampling) *
           RoundUpToMultiple(blocksHigh, component.verticalSampling);
}

// What the walk has learnt so far, and how far it may go.
struct Stream {
    JpegWalkLimits limits;
    std::optional<JpegFrame> frame;
    std::vector<bool> dcCoded;  // per component: a first scan of its DC coefficients came
    // Per component: which of its 64 coefficients a scan coded down to the
    // last bit.
    std::vector<std::bitset<kCoefficients>> finished;
};

// The scan whose header is `header` and whose data follows at `in`.
bool ReadScan(Cursor header, Cursor& in, Stream& stream) {
    if (!stream.frame) return false;
    JpegFrame& frame = *stream.frame;
    const auto scan = ReadScanHeader(header, frame);
    if (!scan) return false;

    const bool interleaved = scan->components.size() > 1;
    qint64 blocks = 0;
    for (const int index : scan->components) blocks += ComponentBlocks(frame, frame.components[index], interleaved);
    // A sequential scan carries every coefficient. Each block takes at least
    // one bit of a scan that carries its DC coefficient; AC scans may code a
    // long run of empty blocks in a few bits.
    const bool carriesDc = !frame.progressive || scan->spectralStart == 0;
    const qsizetype dataBytes = in.passEntropyCodedData();
    if (carriesDc && dataBytes * 8 < blocks) return false;

    if (frame.scans == 0) frame.firstScanComponents = int(scan->components.size());
    ++frame.scans;
    frame.blockVisits += blocks;
    if (frame.scans > stream.limits.scans || frame.blockVisits > stream.limits.blockVisits) return false;
    if (carriesDc && (!frame.progressive || scan->successiveHigh == 0)) {
        for (const int index : scan->components) stream.dcCoded[index] = true;
    }
    if (!frame.progressive) {
        for (const int index : scan->components) stream.finished[index].set();
    } else if (scan->successiveLow == 0) {
        for (const int index : scan->components) {
            for (int k = scan->spectralStart; k <= std::min(scan->spectralEnd, kCoefficients - 1); ++k) {
                stream.finished[index].set(k);
            }
        }
    }
    return true;
}

bool IsExif(QByteArrayView payload) { return payload.startsWith(QByteArrayView("Exif\0\0", 6)); }

}  // namespace

std::optional<JpegFrame> ReadJpegFrame(QByteArrayView bytes, JpegWalkLimits limits) {
    Cursor in(bytes);
    if (in.byte() != 0xFF || in.byte() != kStartOfImage) return std::nullopt;

    Stream stream;
    stream.limits = limits;
    for (;;) {
        const auto marker = NextMarker(in);
        // Without its end marker the stream may still hold every
        // coefficient; one cut short between scans does not.
        if (!marker && !stream.frame) return std::nullopt;
        if (!marker && std::ranges::any_of(stream.finished, [](const auto& each) { return !each.all(); })) {
            return std::nullopt;
        }
        if (!marker || *marker == kEndOfImage) break;
        if (StandsAlone(*marker)) continue;

        const auto segment = in.segment();
        if (!segment) return std::nullopt;
        if (StartsFrame(*marker)) {
            if (stream.frame || !Decodable(*marker)) return std::nullopt;
            stream.frame = ReadFrameHeader(*segment, *marker);
            if (!stream.frame) return std::nullopt;
            stream.dcCoded.assign(stream.frame->components.size(), false);
            stream.finished.assign(stream.frame->components.size(), {});
        } else if (*marker == kStartOfScan && !ReadScan(*segment, in, stream)) {
            return std::nullopt;
        }
    }
    if (!stream.frame || std::ranges::count(stream.dcCoded, false) != 0) return std::nullopt;
    return stream.frame;
}

qint64 WholePictureBufferBytes(const JpegFrame& frame) {
    const bool onePass = !frame.progressive && frame.firstScanComponents >= int(frame.components.size());
    if (onePass) return 0;

    qint64 blocks = 0;
    for (const JpegComponent& component : frame.components) blocks += ComponentBlocks(frame, component, true);
    return blocks * kBytesPerBlock;
}

std::optional<JpegHead> ReadJpegHead(QByteArrayView bytes) {
    Cursor in(bytes);
    if (in.byte() != 0xFF || in.byte() != kStartOfImage) return std::nullopt;

    QByteArrayView exif;
    for (;;) {
        const auto marker = NextMarker(in);
        if (!marker || *marker == kEndOfImage || *marker == kStartOfScan) return std::nullopt;
        if (StandsAlone(*marker)) continue;

        const auto segment = in.segment();
        if (!segment) return std::nullopt;
        if (StartsFrame(*marker)) {
            if (!Decodable(*marker)) return std::nullopt;
            auto frame = ReadFrameHeader(*segment, *marker);
            if (!frame) return std::nullopt;
            return JpegHead{std::move(*frame), exif};
        }
        if (*marker == kApplication1 && exif.isEmpty() && IsExif(segment->rest())) exif = segment->rest();
    }
}

}  // namespace preview
