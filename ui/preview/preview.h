#pragma once
// The picture preview of the change panel: which files get one, and the
// picture loaded and fitted into the preview box.

#include <QByteArray>
#include <QImage>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The system's only exception class: raised when a preview picture cannot be
// loaded. The application's error report shows its message.
class EMyException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace preview {

// The message of EMyException for a picture that cannot be loaded.
inline constexpr const char* kImageCannotBeShown = "Image cannot be shown";

enum class Format { Jpeg, Bitmap };

// The one rule for a file's extension, for both questions that a click on a
// file asks: whether it gets a preview, and which decoder reads it. The
// extension is the text after the first dot of the file name, as
// core::SplitExtension takes it: "JPG", "jpg" and "jpeg" name a JPEG
// picture, "bmp" and "BMP" a Windows bitmap, compared exactly. Nothing for
// any other extension (JPEG, Jpg, Bmp, gif, ...) and for a name without a
// dot: such a file gets no preview.
std::optional<Format> FormatOfExtension(std::string_view extension);

// FormatOfExtension of the extension of the file name in `path`.
std::optional<Format> FormatOf(std::string_view path);

// Why a file gets no preview. The window shows the same text for each.
enum class Failure {
    NotAPreviewFile,  // its extension names no picture format (FormatOf)
    Unreadable,       // it cannot be opened or read, or is no regular file
    Refused,          // its content is not a whole picture of its format, or decoding
                      // it would take more memory or work than a preview deserves
};

// A preview picture, or why there is none.
class [[nodiscard]] Outcome {
public:
    Outcome(QImage picture) : picture_(std::move(picture)) {}
    Outcome(Failure failure) : failure_(failure) {}

    bool ok() const { return picture_.has_value(); }
    // The picture, fitted to the preview box; only when ok().
    const QImage& picture() const { return *picture_; }
    // Why there is no picture; only when not ok().
    Failure failure() const { return failure_; }

private:
    std::optional<QImage> picture_;
    Failure failure_ = Failure::Refused;
};

// The picture in the file at `path` (raw bytes, as the directory gave them),
// turned upright as its orientation tag says, at the size that
// geometry::FitPreview gives for its upright width and height. The decoder is
// the one FormatOf names.
//
// A JPEG photo that carries a thumbnail in its Exif block, at least as large
// as the preview and of the photo's upright shape (its width to height
// within 1 %), is shown from that thumbnail: only the file's first blocks are
// read. Any other JPEG is decoded at reduced size, never at full size; the
// file is read once, whole. A file too large for a picture that a preview
// deserves is not read at all.
//
// Blocks while it reads and decodes: the window asks a Loader (loader.h).
Outcome Load(const std::string& path);

// As Load, for the bytes of a whole picture file of the given format.
Outcome LoadFromBytes(const QByteArray& bytes, Format format);

// The picture, or EMyException("Image cannot be shown") for the design's
// error report, which shows the exception's message.
QImage PictureOrRaise(const Outcome& outcome);

}  // namespace preview
