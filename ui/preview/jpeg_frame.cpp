#include "ui/preview/jpeg_frame.h"

#include <QIODevice>
#include <algorithm>
#include <array>

namespace {

enum Marker : int {
    StartOfImage = 0xD8,
    EndOfImage = 0xD9,
    StartOfScan = 0xDA,
    Temporary = 0x01,
    FirstRestart = 0xD0,
    LastRestart = 0xD7,
    HuffmanTable = 0xC4,
    ReservedExtension = 0xC8,
    ArithmeticCoding = 0xCC,
};

constexpr int BlockSide = 8;
constexpr qint64 BytesPerBlock = BlockSide * BlockSide * 2;  // 64 coefficients of 16 bits

// Reads the device in blocks: the headers are read a byte at a time, and the
// device may be an unbuffered file where every read is a system call.
class ByteReader {
public:
    explicit ByteReader(QIODevice& device) : device_(device) {}

    std::optional<int> byte() {
        if (next_ == end_ && !refill()) return std::nullopt;
        return static_cast<unsigned char>(buffer_[next_++]);
    }

    std::optional<int> word() {
        const auto high = byte();
        const auto low = byte();
        if (!high || !low) return std::nullopt;
        return *high << 8 | *low;
    }

    bool skip(qint64 count) {
        const qint64 buffered = std::min<qint64>(count, end_ - next_);
        next_ += buffered;
        count -= buffered;
        return count == 0 || device_.skip(count) == count;
    }

private:
    bool refill() {
        const qint64 got = device_.read(buffer_.data(), qint64(buffer_.size()));
        next_ = 0;
        end_ = std::max<qint64>(got, 0);
        return end_ > 0;
    }

    QIODevice& device_;
    std::array<char, 4096> buffer_{};
    qint64 next_ = 0;
    qint64 end_ = 0;
};

// The next marker code, passing over stray bytes before it and the fill
// bytes 0xFF that may pad it, as the decoder does.
std::optional<int> NextMarker(ByteReader& in) {
    for (;;) {
        auto byte = in.byte();
        while (byte && *byte != 0xFF) byte = in.byte();
        while (byte && *byte == 0xFF) byte = in.byte();
        if (!byte) return std::nullopt;
        if (*byte != 0x00) return byte;  // 0xFF 0x00 is a stuffed data byte, not a marker
    }
}

bool StandsAlone(int marker) { return marker == Temporary || (marker >= FirstRestart && marker <= LastRestart); }

// SOF0 to SOF15, less the three codes of that range that mean something else.
bool StartsFrame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != HuffmanTable && marker != ReservedExtension &&
           marker != ArithmeticCoding;
}

bool IsProgressive(int marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

bool ValidSampling(int factor) { return factor >= 1 && factor <= 4; }

// The frame header after its length: precision, height, width, and for each
// component its id, sampling factors and quantisation table. Reads exactly
// `length` bytes or fails.
std::optional<JpegFrame> ReadFrameHeader(ByteReader& in, int marker, int length) {
    constexpr int fixedPart = 6;
    constexpr int perComponent = 3;
    const auto precision = in.byte();
    const auto height = in.word();
    const auto width = in.word();
    const auto count = in.byte();
    if (!precision || !height || !width || !count) return std::nullopt;
    if (*height == 0 || *width == 0 || *count < 1 || *count > 4) return std::nullopt;
    if (length != fixedPart + perComponent * *count) return std::nullopt;

    JpegFrame frame;
    frame.width = *width;
    frame.height = *height;
    frame.progressive = IsProgressive(marker);
    for (int i = 0; i < *count; ++i) {
        const auto id = in.byte();
        const auto sampling = in.byte();
        const auto table = in.byte();
        if (!id || !sampling || !table) return std::nullopt;
        const JpegComponent component{*sampling >> 4, *sampling & 0x0F};
        if (!ValidSampling(component.horizontalSampling) || !ValidSampling(component.verticalSampling)) {
            return std::nullopt;
        }
        frame.components.push_back(component);
    }
    return frame;
}

qint64 DivideRoundingUp(qint64 value, qint64 divisor) { return (value + divisor - 1) / divisor; }

qint64 RoundUpToMultiple(qint64 value, qint64 step) { return DivideRoundingUp(value, step) * step; }

}  // namespace

std::optional<JpegFrame> ReadJpegFrame(QIODevice& device) {
    ByteReader in(device);
    if (in.byte() != 0xFF || in.byte() != StartOfImage) return std::nullopt;

    std::optional<JpegFrame> frame;
    for (;;) {
        const auto marker = NextMarker(in);
        if (!marker || *marker == EndOfImage) return std::nullopt;
        if (StandsAlone(*marker)) continue;

        const auto length = in.word();
        if (!length || *length < 2) return std::nullopt;
        const int payload = *length - 2;

        if (*marker == StartOfScan) {
            const auto count = in.byte();
            if (!frame || !count) return std::nullopt;
            frame->firstScanComponents = *count;
            return frame;
        }
        if (StartsFrame(*marker)) {
            frame = ReadFrameHeader(in, *marker, payload);
            if (!frame) return std::nullopt;
        } else if (!in.skip(payload)) {
            return std::nullopt;
        }
    }
}

qint64 WholePictureBufferBytes(const JpegFrame& frame) {
    const bool onePass = !frame.progressive && frame.firstScanComponents >= int(frame.components.size());
    if (onePass) return 0;

    int maxHorizontal = 1;
    int maxVertical = 1;
    for (const JpegComponent& component : frame.components) {
        maxHorizontal = std::max(maxHorizontal, component.horizontalSampling);
        maxVertical = std::max(maxVertical, component.verticalSampling);
    }
    // Each component is stored at its own resolution in 8 x 8 blocks, padded
    // to whole units of its sampling factors.
    qint64 bytes = 0;
    for (const JpegComponent& component : frame.components) {
        const qint64 blocksWide =
            DivideRoundingUp(qint64{frame.width} * component.horizontalSampling, qint64{maxHorizontal} * BlockSide);
        const qint64 blocksHigh =
            DivideRoundingUp(qint64{frame.height} * component.verticalSampling, qint64{maxVertical} * BlockSide);
        bytes += RoundUpToMultiple(blocksWide, component.horizontalSampling) *
                 RoundUpToMultiple(blocksHigh, component.verticalSampling) * BytesPerBlock;
    }
    return bytes;
}
