#pragma once
// The picture preview of the change panel: which files get one, and the
// picture loaded and fitted into the preview box.

#include <errno.h>

#include <QByteArray>
#include <QImage>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/result.h"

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

// A preview picture, or the errno value of why there is none: the core's
// kind of failure. The window shows the same text for each.
using Picture = core::Outcome<QImage>;

// The failures that are the preview's own; an error of opening or reading
// the file comes as the system gave it.
inline constexpr int kNotAPreviewFile = ENOTSUP;  // its extension names no picture format (FormatOf)
inline constexpr int kNotARegularFile = EINVAL;   // a pipe, a device, a directory: never opened for reading
inline constexpr int kDamaged = EBADMSG;          // its content is not a whole picture of its format
inline constexpr int kTooLarge = EFBIG;           // decoding it would take more memory or work than a preview deserves
inline constexpr int kCancelled = ECANCELED;      // the load was asked to stop before it had the picture

// Called with the stand-in for the picture, before the picture is read: a
// JPEG photo's Exif thumbnail, at least as large as the preview and of the
// photo's upright shape (its width to height within 1 %), turned and sized
// as the picture will be. Only the file's first blocks are read for it.
using StandIn = std::function<void(QImage standIn)>;

// The picture in the file at `path` (raw bytes, as the directory gave them),
// turned upright as its orientation tag says, at the size that
// geometry::FitPreview gives for its upright width and height. The decoder is
// the one FormatOf names.
//
// A JPEG is decoded at reduced size, never at full size; the file is read
// once, whole, and the picture is made from the bytes read, however its
// length changed meanwhile. A file too large for a picture that a preview
// deserves is not read at all. Where the photo carries a thumbnail that
// fits, `standIn` gets it before the rest of the file is read; the picture
// or the failure still follows. Once `stop` is asked, the load ends with
// kCancelled at its next step, without reading further.
//
// Blocks while it reads and decodes: the window asks a Loader (loader.h).
Picture Load(const std::string& path, std::stop_token stop = {}, const StandIn& standIn = {});

// As Load, reading the file through `fs` (Load reads it through the
// system's file system).
Picture LoadThrough(core::FileSystem& fs, const std::string& path, std::stop_token stop = {},
                    const StandIn& standIn = {});

// Load's signature, for whoever loads in its place.
using LoadFunction = std::function<Picture(const std::string& path, std::stop_token stop, const StandIn& standIn)>;

// As Load, for the bytes of a whole picture file of the given format.
Picture LoadFromBytes(const QByteArray& bytes, Format format, const StandIn& standIn = {});

// The picture, or EMyException("Image cannot be shown") for the
// application's error report, which shows the exception's message.
QImage PictureOrRaise(const Picture& outcome);

}  // namespace preview
