#include "ui/preview/preview.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "geometry/fit_preview.h"
#include "ui/preview/jpeg_frame.h"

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

enum class Kind { Jpeg, Bitmap };

qint64 MaxFileBytes(Kind kind) { return kind == Kind::Jpeg ? kMaxJpegFileBytes : kMaxBitmapFileBytes; }

// The decoder that a name's extension asks for, in any case; nothing for
// other extensions.
std::optional<Kind> KindByExtension(std::string_view extension) {
    const QByteArray ext = QByteArray(extension.data(), qsizetype(extension.size())).toLower();
    if (ext == "jpg" || ext == "jpeg") return Kind::Jpeg;
    if (ext == "bmp") return Kind::Bitmap;
    return std::nullopt;
}

// The text after the last dot of the file name in `path`, as the decoder is
// chosen; empty when the name has no dot.
std::string_view ExtensionOf(std::string_view path) {
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() noexcept {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Memory for a file's bytes, the only copy that the walk and the decoder
// read. A large file goes into huge pages where the system offers them:
// touching a few thousand fresh small pages costs more than reading the file
// into them, on a virtual machine many times more.
class FileBuffer {
public:
    explicit FileBuffer(std::size_t size) : size_(size) {
        if (size == 0) return;
        const bool huge = size >= kHugePage;
        mapped_ = huge ? RoundUp(size, kHugePage) + kHugePage : size;  // room to align the huge pages
        void* pages = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        mapping_ = static_cast<char*>(pages);
        data_ = huge ? mapping_ + (RoundUp(std::uintptr_t(mapping_), kHugePage) - std::uintptr_t(mapping_)) : mapping_;
        if (huge) ::madvise(data_, RoundUp(size, kHugePage), MADV_HUGEPAGE);  // a hint: small pages without it
    }
    FileBuffer(FileBuffer&& other) noexcept
        : mapping_(std::exchange(other.mapping_, nullptr)),
          mapped_(other.mapped_),
          data_(other.data_),
          size_(other.size_),
          used_(other.used_) {}
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    FileBuffer& operator=(FileBuffer&&) = delete;
    ~FileBuffer() noexcept {
        if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
    }

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    void setUsed(std::size_t used) { used_ = used; }
    // The bytes read, without a copy; valid while this buffer lives.
    QByteArray bytes() const { return QByteArray::fromRawData(data_, qsizetype(used_)); }

private:
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    static std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

    char* mapping_ = nullptr;
    std::size_t mapped_ = 0;
    char* data_ = nullptr;
    std::size_t size_;
    std::size_t used_ = 0;
};

// The whole file, read once. Nothing when it cannot be read, is larger than
// `limit`, or is not a regular file: a pipe or device named like a picture
// is refused rather than waited on.
std::optional<FileBuffer> ReadPictureFile(const std::string& path, qint64 limit) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode) || status.st_size > limit) return std::nullopt;

    FileBuffer buffer{std::size_t(status.st_size)};
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t count = ::read(file.get(), buffer.data() + got, buffer.size() - got);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;  // the file shrank since fstat
        got += std::size_t(count);
    }
    buffer.setUsed(got);
    return buffer;
}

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

// Whether decoding the picture takes no more work and memory than a preview
// deserves, and its data can be whole; learnt from one pass over the bytes.
bool WithinBounds(const QByteArray& bytes, Kind kind) {
    if (bytes.size() > MaxFileBytes(kind)) return false;
    if (kind != Kind::Jpeg) return true;  // a bitmap is bounded by the allocation limit alone
    const auto frame = ReadJpegFrame(bytes, {.scans = kMaxScans, .blockVisits = kMaxBlockVisits});
    return frame && WholePictureBufferBytes(*frame) <= kWholePictureBudget;
}

// FitPreview's size, at least one pixel each way so that a sliver of a
// picture still gives a picture.
QSize FittedSize(QSize upright) {
    const auto [width, height] = geometry::FitPreview(upright.width(), upright.height());
    return {std::max(width, 1), std::max(height, 1)};
}

std::optional<QImage> Decode(const QByteArray& bytes, Kind kind) {
    if (!WithinBounds(bytes, kind)) return std::nullopt;
    PictureBytes device(bytes);
    QImageReader reader(&device, kind == Kind::Jpeg ? "jpeg" : "bmp");
    reader.setAutoDetectImageFormat(false);  // the content must match the name
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMiB);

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
    if (!reader.read(&picture) || (kind == Kind::Bitmap && device.cameShort())) return std::nullopt;
    if (picture.size() != fitted) {
        picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

// Raises EMyException unless `load` gives a picture.
template <typename Load>
QImage PictureOrRaise(Load load) {
    try {
        if (std::optional<QImage> picture = load()) return std::move(*picture);
    } catch (const std::exception&) {
        // Out of memory on the way, for one: the preview cannot be shown.
    }
    throw EMyException(kImageCannotBeShown);
}

}  // namespace

bool IsPreviewExtension(std::string_view ext) {
    constexpr std::array<std::string_view, 5> eligible{"JPG", "jpg", "jpeg", "bmp", "BMP"};
    return std::find(eligible.begin(), eligible.end(), ext) != eligible.end();
}

QImage LoadPreview(const std::string& path) {
    return PictureOrRaise([&]() -> std::optional<QImage> {
        const auto kind = KindByExtension(ExtensionOf(path));
        if (!kind) return std::nullopt;
        const auto file = ReadPictureFile(path, MaxFileBytes(*kind));
        return file ? Decode(file->bytes(), *kind) : std::nullopt;
    });
}

QImage LoadPreviewFromBytes(const QByteArray& bytes, std::string_view extension) {
    return PictureOrRaise([&]() -> std::optional<QImage> {
        const auto kind = KindByExtension(extension);
        return kind ? Decode(bytes, *kind) : std::nullopt;
    });
}
