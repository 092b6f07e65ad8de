#include "ui/preview/preview.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "geometry/fit_preview.h"
#include "ui/preview/exif_thumbnail.h"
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

// The picture's bytes as the decoder reads them, noticing when the bitmap
// decoder wants more than they hold: it asks for exactly the rows its header
// promises, and fills in the missing part of a picture that was cut short
// and still reports success. (The JPEG decoder reads a buffer's bytes in
// place; the marker walk has made sure that they are whole.)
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

// The picture in `bytes`, within the bounds. By default at the preview's
// size, turned upright as its own orientation tag says. With `storedSize`,
// at that size and as stored: a thumbnail is sized and turned as the picture
// it stands for.
Picture Decode(const QByteArray& bytes, Format format, std::optional<QSize> storedSize = {}) {
    if (const core::Result bounds = WithinBounds(bytes, format); !bounds.ok()) return bounds;
    PictureBytes device(bytes);
    QImageReader reader(&device, format == Format::Jpeg ? "jpeg" : "bmp");
    reader.setAutoDetectImageFormat(false);  // the content must match the name
    reader.setAutoTransform(!storedSize);
    reader.setAllocationLimit(kAllocationLimitMiB);

    // The header's size is the stored one; the orientation tag may turn it.
    const QSize stored = reader.size();
    if (stored.isEmpty()) return core::Result(kDamaged);
    QSize size = storedSize.value_or(QSize());
    QSize scaled = size;
    if (!storedSize) {
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        size = FittedSize(turned ? stored.transposed() : stored);
        scaled = turned ? size.transposed() : size;
    }

    // The reader scales in stored orientation and turns the result after. The
    // JPEG decoder meets the scaled size by decoding at the smallest eighth of
    // the full size that is not smaller (for a preview of a photo, 1/8).
    reader.setScaledSize(scaled);
    QImage picture;
    if (!reader.read(&picture) || (format == Format::Bitmap && device.cameShort())) return core::Result(kDamaged);
    if (picture.size() != size) picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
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

Picture FromFile(const std::string& path, Format format, std::stop_token stop, const StandIn& standIn) {
    const auto file = PictureFile::Open(path);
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
    const auto format = FormatOf(path);
    if (!format) return core::Result(kNotAPreviewFile);
    return Guarded([&] { return FromFile(path, *format, std::move(stop), standIn); });
}

Picture LoadFromBytes(const QByteArray& bytes, Format format, const StandIn& standIn) {
    return Guarded([&] { return FromBytes(bytes, format, standIn); });
}

QImage PictureOrRaise(const Picture& outcome) {
    if (!outcome.ok()) throw EMyException(kImageCannotBeShown);
    return outcome.value();
}

}  // namespace preview
