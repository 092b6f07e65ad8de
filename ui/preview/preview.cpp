#include "ui/preview/preview.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "geometry/fit_preview.h"
#include "ui/preview/exif_thumbnail.h"
#include "ui/preview/jpeg_decode.h"
#include "ui/preview/jpeg_frame.h"
#include "ui/preview/picture_file.h"

namespace preview {

namespace {

// The largest picture buffer a decoder may allocate: a Windows bitmap is
// decoded at full size, so this admits bitmaps up to 32 megapixels; a JPEG
// is decoded at an eighth of its width and height at most, so this admits
// JPEG pictures of up to two gigapixels.
constexpr int kAllocationLimitMiB = 128;

// The most a JPEG may ask the decoder to hold for the whole picture (when it
// is progressive, or its components come in separate scans): enough for a
// 50-megapixel picture at full colour resolution (288 MiB), and for 100
// megapixels with the colour planes at half resolution each way, as cameras
// write them.
constexpr qint64 kWholePictureBudget = qint64{320} << 20;

// The most blocks that the JPEG decoder may pass over, counted once for
// every scan (JpegFrame::blockVisits). The usual ten-scan progressive script
// passes each block of a full-colour picture 14 / 3 times on average: 11
// million visits for 50 megapixels, which decode in well under a second.
// Twice that leaves room for other encoders' scripts, and stops a file that
// repeats a cheap scan to keep the decoder busy without showing more.
constexpr qint64 kMaxBlockVisits = 24'000'000;

// The most scans a JPEG may have: encoders write 1 to 4 sequential or about
// 10 to 20 progressive ones. Each scan costs the decoder a set-up, however
// few blocks it holds.
constexpr int kMaxScans = 100;

// Files larger than this are refused unread. A 50-megapixel camera photo at
// the finest setting takes 25 to 35 MB.
constexpr qint64 kMaxJpegFileBytes = qint64{64} << 20;

// A bitmap file holds at most its pixels, headers and palette, so a larger
// one could not be decoded within the allocation limit anyway.
constexpr qint64 kMaxBitmapFileBytes = qint64{kAllocationLimitMiB + 1} << 20;

// The first read of a JPEG file, and the most read in search of its Exif
// thumbnail. An Exif segment holds at most 64 KiB, and cameras write it
// first, so the first read holds it unless other segments come before it.
constexpr qsizetype kHeadBytes = qsizetype{64} << 10;
constexpr qsizetype kMaxHeadBytes = qsizetype{128} << 10;

// How far a thumbnail's width to height may be from the picture's.
constexpr double kShapeTolerance = 0.01;

qint64 MaxFileBytes(Format format) { return format == Format::Jpeg ? kMaxJpegFileBytes : kMaxBitmapFileBytes; }

// The picture's bytes as Qt's reader reads them, noticing when the bitmap
// decoder wants more than they hold: it asks for exactly the rows its header
// promises, and fills in the missing part of a picture that was cut short
// and still reports success.
class PictureBytes : public QBuffer {
public:
    // Unbuffered, so that every read of the decoder reaches readData().
    explicit PictureBytes(const QByteArray& bytes) {
        setData(bytes);  // shared, not copied
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool cameShort() const { return cameShort_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 got = QBuffer::readData(data, maxSize);
        if (got < maxSize) cameShort_ = true;
        return got;
    }

private:
    bool cameShort_ = false;
};

// Success when decoding the picture takes no more work and memory than a
// preview deserves and its data can be whole; learnt from one pass over the
// bytes. A stream that passes its bounds on scans or blocks is told as
// damaged: the walk stops there, unsure of the rest.
core::Result WithinBounds(const QByteArray& bytes, Format format) {
    if (bytes.size() > MaxFileBytes(format)) return core::Result(kTooLarge);
    if (format != Format::Jpeg) return {};  // a bitmap is bounded by the allocation limit alone
    const auto frame = ReadJpegFrame(bytes, {.scans = kMaxScans, .blockVisits = kMaxBlockVisits});
    if (!frame) return core::Result(kDamaged);
    if (WholePictureBufferBytes(*frame) > kWholePictureBudget) return core::Result(kTooLarge);
    return {};
}

// FitPreview's size, at least one pixel each way so that a sliver of a
// picture still gives a picture.
QSize FittedSize(QSize upright) {
    const auto [width, height] = geometry::FitPreview(upright.width(), upright.height());
    return {std::max(width, 1), std::max(height, 1)};
}

// The orientation tag that turns a picture as Qt's reader says the file
// wants it turned (Upright's numbering, the Exif one).
int OrientationTag(QImageIOHandler::Transformations turn) {
    // By the flags' value: mirror 1, flip 2, a quarter turn 4.
    constexpr std::array<int, 8> tags{1, 2, 4, 3, 6, 7, 5, 8};
    return tags[std::size_t(turn.toInt()) & 7];
}

// Qt's reader for the picture's bytes, of the format the name gives.
struct Reader {
    explicit Reader(const QByteArray& bytes, Format format)
        : device(bytes), reader(&device, format == Format::Jpeg ? "jpeg" : "bmp") {
        reader.setAutoDetectImageFormat(false);  // the content must match the name
        reader.setAllocationLimit(kAllocationLimitMiB);
    }
    PictureBytes device;
    QImageReader reader;
};

// What Qt's reader learns from the header: the stored size (a bitmap stored
// from the top down gives its height negative), and the orientation tag as
// Qt takes it.
struct Header {
    QSize stored;
    int orientation = 1;
};

Header ReadHeader(const QByteArray& bytes, Format format) {
    Reader qt(bytes, format);
    const QSize size = qt.reader.size();
    if (size.height() == std::numeric_limits<int>::min()) return {};
    return {{size.width(), std::abs(size.height())}, OrientationTag(qt.reader.transformation())};
}

// The colour that Qt's reader gives a pixel of a 16-bit bitmap with every
// bit set: the most each channel of the file reaches. Nothing for other
// bitmaps. A one-pixel bitmap with the file's headers tells it.
std::optional<QRgb> SixteenBitWhite(const QByteArray& bitmap) {
    constexpr qsizetype kFileHeader = 14;
    constexpr qsizetype kInfoHeader = 40;
    if (bitmap.size() < kFileHeader + kInfoHeader) return std::nullopt;
    const auto field = [&bitmap](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bitmap[at + i]);
        return value;
    };
    const quint32 pixelsAt = field(10, 4);
    const quint32 bitsPerPixel = field(28, 2);
    const quint32 compression = field(30, 4);  // 0: none, 3: bit fields
    if (bitsPerPixel != 16 || (compression != 0 && compression != 3) || field(14, 4) < kInfoHeader ||
        pixelsAt < kFileHeader + kInfoHeader || pixelsAt > quint32(bitmap.size())) {
        return std::nullopt;
    }
    QByteArray probe = bitmap.left(pixelsAt) + QByteArray(4, '\xFF');  // one pixel, its row padded to 4 bytes
    probe.replace(18, 8, QByteArray("\1\0\0\0\1\0\0\0", 8));           // 1 x 1
    probe.replace(34, 4, QByteArray("\4\0\0\0", 4));                   // bytes of pixels
    QBuffer device(&probe);
    QImageReader reader(&device, "bmp");
    const QImage pixel = reader.read();
    if (pixel.isNull()) return std::nullopt;
    return pixel.pixel(0, 0);
}

// The picture's channels stretched so that `white`, the most each reaches,
// becomes 255. Qt's reader multiplies a channel of 5 bits by 8, so white
// comes as 248.
void StretchChannels(QImage& picture, QRgb white) {
    const std::array<int, 4> most{qRed(white), qGreen(white), qBlue(white), qAlpha(white)};
    if (std::ranges::all_of(most, [](int value) { return value == 0 || value == 255; })) return;
    std::array<std::array<uchar, 256>, 4> tables{};
    for (std::size_t channel = 0; channel < tables.size(); ++channel) {
        const int top = most[channel] == 0 ? 255 : most[channel];
        for (int value = 0; value < 256; ++value) {
            tables[channel][std::size_t(value)] = uchar(std::min(255, (value * 255 + top / 2) / top));
        }
    }
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb colour = line[x];
            line[x] = qRgba(tables[0][qRed(colour)], tables[1][qGreen(colour)], tables[2][qBlue(colour)],
                            tables[3][qAlpha(colour)]);
        }
    }
}

// The bitmap decoded by Qt's reader, at `scaled` when its channels need no
// stretching, else at full size and stretched.
Picture ReadBitmap(const QByteArray& bytes, QSize scaled) {
    const auto white = SixteenBitWhite(bytes);
    Reader bitmap(bytes, Format::Bitmap);
    if (!white) bitmap.reader.setScaledSize(scaled);
    QImage picture;
    if (!bitmap.reader.read(&picture) || bitmap.device.cameShort()) return core::Result(kDamaged);
    if (white) StretchChannels(picture, *white);
    return picture;
}

// The picture in `bytes`, within the bounds. By default at the preview's
// size, turned upright as its own orientation tag says. With `storedSize`,
// at that size and as stored: a thumbnail is sized and turned as the picture
// it stands for.
Picture Decode(const QByteArray& bytes, Format format, std::optional<QSize> storedSize = {}) {
    if (const core::Result bounds = WithinBounds(bytes, format); !bounds.ok()) return bounds;
    // The header's size is the stored one; the orientation tag may turn it.
    // Qt's reader decodes a bitmap; a JPEG is decoded here, so that a picture
    // whose rows its data cannot give is refused.
    const Header header = ReadHeader(bytes, format);
    const QSize stored = header.stored;
    if (stored.isEmpty()) return core::Result(kDamaged);
    QSize size = storedSize.value_or(QSize());
    QSize scaled = size;
    const int orientation = storedSize ? 1 : header.orientation;
    if (!storedSize) {
        const bool turned = TurnsAQuarter(orientation);
        size = FittedSize(turned ? stored.transposed() : stored);
        scaled = turned ? size.transposed() : size;
    }

    // Scaled in stored orientation, turned after. The JPEG decoder meets the
    // scaled size by decoding at the smallest eighth of the full size that is
    // not smaller (for a preview of a photo, 1/8).
    auto decoded = format == Format::Jpeg ? DecodeJpeg(bytes, scaled, qint64{kAllocationLimitMiB} << 20)
                                          : ReadBitmap(bytes, scaled);
    if (!decoded.ok()) return decoded;
    QImage picture = std::move(decoded).value();
    if (picture.size() != scaled) picture = picture.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Upright(std::move(picture), orientation);
}

// Whether the two sizes have the same width to height within the tolerance.
bool SameShape(QSize one, QSize other) {
    const double cross = double(one.width()) * other.height();
    return std::abs(cross - double(other.width()) * one.height()) <= kShapeTolerance * cross;
}

// The preview from the Exif thumbnail of the JPEG file whose first bytes are
// `head`; nothing when it has none that fits the picture or it cannot be
// decoded within the bounds.
std::optional<QImage> FromThumbnail(QByteArrayView head) {
    const auto start = ReadJpegHead(head);
    if (!start || start->exif.isEmpty()) return std::nullopt;
    const auto exif = ReadExifThumbnail(start->exif);
    if (!exif || exif->jpeg.isEmpty()) return std::nullopt;
    const auto thumbnail = ReadJpegHead(exif->jpeg);
    if (!thumbnail) return std::nullopt;

    // The thumbnail is stored as the picture is, and turned with it.
    const bool turned = TurnsAQuarter(exif->orientation);
    const auto upright = [turned](const JpegFrame& frame) {
        return turned ? QSize(frame.height, frame.width) : QSize(frame.width, frame.height);
    };
    const QSize picture = upright(start->frame);
    const QSize small = upright(thumbnail->frame);
    const QSize fitted = FittedSize(picture);
    if (!SameShape(small, picture) || small.width() < fitted.width() || small.height() < fitted.height()) {
        return std::nullopt;
    }
    const auto stored = Decode(exif->jpeg, Format::Jpeg, turned ? fitted.transposed() : fitted);
    if (!stored.ok()) return std::nullopt;
    return Upright(stored.value(), exif->orientation);
}

// The preview from the whole file's bytes, after the stand-in from its
// thumbnail where it has one.
Picture FromBytes(const QByteArray& bytes, Format format, const StandIn& standIn) {
    if (bytes.size() > MaxFileBytes(format)) return core::Result(kTooLarge);
    if (format == Format::Jpeg && standIn) {
        if (auto picture = FromThumbnail(QByteArrayView(bytes).first(std::min(bytes.size(), kMaxHeadBytes)))) {
            standIn(std::move(*picture));
        }
    }
    return Decode(bytes, format);
}

// The JPEG file's first bytes, as many as its Exif thumbnail needs: more
// than the first read only when the segments up to the frame header do not
// fit in it.
core::Outcome<QByteArray> JpegHead(const PictureFile& file) {
    auto head = file.head(kHeadBytes);
    if (!head.ok() || head.value().size() == file.size() || ReadJpegHead(head.value())) return head;
    return file.head(kMaxHeadBytes, head.value());
}

Picture FromFile(core::FileSystem& fs, const std::string& path, Format format, std::stop_token stop,
                 const StandIn& standIn) {
    const auto file = PictureFile::Open(fs, path);
    if (!file.ok()) return file.result();
    if (file.value().size() > MaxFileBytes(format)) return core::Result(kTooLarge);
    QByteArray head;
    if (format == Format::Jpeg && standIn) {
        auto read = JpegHead(file.value());
        if (!read.ok()) return read.result();
        if (auto picture = FromThumbnail(read.value())) standIn(std::move(*picture));
        head = std::move(read.value());
    }
    if (stop.stop_requested()) return core::Result(kCancelled);  // before the memory for the rest is taken
    const auto whole = file.value().whole(head, stop);
    if (!whole.ok()) return whole.result();
    if (stop.stop_requested()) return core::Result(kCancelled);
    return Decode(whole.value().bytes(), format);
}

// The outcome of `load`, where the libraries it calls throw: memory for
// their bytes or picture that cannot be had is ENOMEM, any other a picture
// they could not read.
template <typename Load>
Picture Guarded(Load load) {
    try {
        return load();
    } catch (const std::bad_alloc&) {
        return core::Result(ENOMEM);
    } catch (const std::exception&) {
        return core::Result(kDamaged);
    }
}

}  // namespace

std::optional<Format> FormatOfExtension(std::string_view extension) {
    constexpr std::array<std::pair<std::string_view, Format>, 5> formats{{
        {"JPG", Format::Jpeg},
        {"jpg", Format::Jpeg},
        {"jpeg", Format::Jpeg},
        {"bmp", Format::Bitmap},
        {"BMP", Format::Bitmap},
    }};
    for (const auto& [name, format] : formats) {
        if (name == extension) return format;
    }
    return std::nullopt;
}

std::optional<Format> FormatOf(std::string_view path) {
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return FormatOfExtension(name.substr(dot + 1));
}

Picture Load(const std::string& path, std::stop_token stop, const StandIn& standIn) {
    return LoadThrough(core::SystemFileSystem(), path, std::move(stop), standIn);
}

Picture LoadThrough(core::FileSystem& fs, const std::string& path, std::stop_token stop, const StandIn& standIn) {
    const auto format = FormatOf(path);
    if (!format) return core::Result(kNotAPreviewFile);
    return Guarded([&] { return FromFile(fs, path, *format, std::move(stop), standIn); });
}

Picture LoadFromBytes(const QByteArray& bytes, Format format, const StandIn& standIn) {
    return Guarded([&] { return FromBytes(bytes, format, standIn); });
}

QImage PictureOrRaise(const Picture& outcome) {
    if (!outcome.ok()) throw EMyException(kImageCannotBeShown);
    return outcome.value();
}

}  // namespace preview
