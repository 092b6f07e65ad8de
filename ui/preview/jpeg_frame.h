#pragma once
// The frame header of a JPEG file, read ahead of decoding to learn how much
// memory the decoder will need for it.

#include <QtGlobal>
#include <optional>
#include <vector>

class QIODevice;

struct JpegComponent {
    int horizontalSampling;  // 1 to 4
    int verticalSampling;    // 1 to 4
};

struct JpegFrame {
    int width = 0;
    int height = 0;
    bool progressive = false;
    std::vector<JpegComponent> components;
    int firstScanComponents = 0;  // how many components the first scan holds
};

// Reads markers from the device's current position, which must be the start
// of the file, up to the first scan header; the device is left somewhere
// after it. Nothing when the data is not a JPEG stream or ends before its
// first scan.
std::optional<JpegFrame> ReadJpegFrame(QIODevice& device);

// The bytes of the coefficient buffer that the decoder keeps for the whole
// picture when it cannot decode in one pass: a progressive picture, or one
// whose components come in separate scans. Zero for a picture it streams.
// This buffer grows with the stored size, however small the output.
qint64 WholePictureBufferBytes(const JpegFrame& frame);
