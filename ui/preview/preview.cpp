#include "ui/preview/preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <array>
#include <optional>

#include "geometry/fit_preview.h"
#include "ui/preview/jpeg_frame.h"

namespace {

// The largest picture buffer a decoder may allocate: a Windows bitmap is
// decoded at full size, so this admits bitmaps up to 32 megapixels; a JPEG
// is decoded at an eighth of its width and height at most, so this admits
// JPEG pictures of up to two gigapixels.
constexpr int AllocationLimitMiB = 128;

// The most a progressive JPEG may ask the decoder to hold for the whole
// picture: enough for 44 megapixels at full colour resolution, 89 with the
// colour planes at half resolution each way, as cameras write them.
constexpr qint64 WholePictureBudget = qint64{256} << 20;

enum class Kind { Jpeg, Bitmap };

// The decoder that the name's extension asks for; nothing for other names.
std::optional<Kind> KindByExtension(std::string_view path) {
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return std::nullopt;

    QByteArray ext(name.data() + dot + 1, qsizetype(name.size() - dot - 1));
    ext = ext.toLower();
    if (ext == "jpg" || ext == "jpeg") return Kind::Jpeg;
    if (ext == "bmp") return Kind::Bitmap;
    return std::nullopt;
}

// A picture file opened by the exact bytes of its name, which notices when
// the decoder wants more than the file holds. Qt's decoders fill in the
// missing part of a file that was cut short and still report success.
class PictureFile : public QFile {
public:
    // Opens regular files only, and never waits: a pipe or device named like
    // a picture is refused rather than read.
    bool openPicture(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return false;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            return false;
        }
        // Unbuffered, so that every read of the decoder reaches readData().
        if (open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) return true;
        ::close(fd);
        return false;
    }

    void rewind() {
        seek(0);
        ranDry_ = false;
        cameShort_ = false;
    }

    // A read that found nothing left: the JPEG decoder reads ahead in blocks
    // and asks again only when the picture's data has not ended yet.
    bool ranDry() const { return ranDry_; }
    // A read that found less than it asked for: the bitmap decoder asks for
    // exactly the rows its header promises.
    bool cameShort() const { return cameShort_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 got = QFile::readData(data, maxSize);
        if (maxSize > 0 && got <= 0) ranDry_ = true;  // at the end, or a read error
        if (got < maxSize) cameShort_ = true;
        return got;
    }

private:
    bool ranDry_ = false;
    bool cameShort_ = false;
};

bool CutShort(const PictureFile& file, Kind kind) { return kind == Kind::Jpeg ? file.ranDry() : file.cameShort(); }

bool FitsMemoryBudget(PictureFile& file, Kind kind) {
    if (kind != Kind::Jpeg) return true;  // bounded by the allocation limit alone
    const auto frame = ReadJpegFrame(file);
    return frame && WholePictureBufferBytes(*frame) <= WholePictureBudget;
}

// FitPreview's size, at least one pixel each way so that a sliver of a
// picture still gives a picture.
QSize FittedSize(QSize upright) {
    const auto [width, height] = geometry::FitPreview(upright.width(), upright.height());
    return {std::max(width, 1), std::max(height, 1)};
}

std::optional<QImage> Load(const std::string& path) {
    const auto kind = KindByExtension(path);
    PictureFile file;
    if (!kind || !file.openPicture(path) || !FitsMemoryBudget(file, *kind)) return std::nullopt;
    file.rewind();

    QImageReader reader(&file, *kind == Kind::Jpeg ? "jpeg" : "bmp");
    reader.setAutoDetectImageFormat(false);  // the content must match the name
    reader.setAutoTransform(true);
    reader.setAllocationLimit(AllocationLimitMiB);

    // The header's size is the stored one; the orientation tag may turn it.
    const QSize stored = reader.size();
    if (stored.isEmpty()) return std::nullopt;
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize fitted = FittedSize(turned ? stored.transposed() : stored);

    // The reader scales in stored orientation and turns the result after. The
    // JPEG decoder meets the scaled size by decoding at the smallest eighth of
    // the full size that is not smaller (for a preview of a photo, 1/8).
    reader.setScaledSize(turned ? fitted.transposed() : fitted);
    QImage picture;
    if (!reader.read(&picture) || CutShort(file, *kind)) return std::nullopt;
    if (picture.size() != fitted) {
        picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

}  // namespace

bool IsPreviewExtension(std::string_view ext) {
    constexpr std::array<std::string_view, 5> eligible{"JPG", "jpg", "jpeg", "bmp", "BMP"};
    return std::find(eligible.begin(), eligible.end(), ext) != eligible.end();
}

QImage LoadPreview(const std::string& path) {
    try {
        if (auto picture = Load(path)) return std::move(*picture);
    } catch (const std::exception&) {
        // Out of memory on the way, for one: the preview cannot be shown.
    }
    throw EMyException(ImageCannotBeShown);
}
