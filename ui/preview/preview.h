#pragma once
// The picture preview of the change panel: which files get one, and the
// picture loaded and fitted into the preview box.

#include <QByteArray>
#include <QImage>
#include <stdexcept>
#include <string>
#include <string_view>

// The system's only exception class: raised when a preview picture cannot be
// loaded. The application's error report shows its message.
class EMyException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message of EMyException for a picture that cannot be loaded.
inline constexpr const char* kImageCannotBeShown = "Image cannot be shown";

// Whether a file with this extension (the text after the first dot of its
// name, as core::SplitExtension gives it)
// gets a preview: "JPG", "jpg", "jpeg", "bmp" or "BMP", compared exactly.
bool IsPreviewExtension(std::string_view ext);

// The picture in the file at `path` (raw bytes, as the directory gave them),
// turned upright as its orientation tag says, at the size that
// geometry::FitPreview gives for its upright width and height. The decoder is
// chosen by the name's extension, the text after its last dot in any case
// (JPEG for jpg and jpeg, Windows bitmap for bmp); a JPEG is decoded at
// reduced size, never at full size. The file is read once, whole, and a file
// too large for a picture that a preview deserves is not read at all.
//
// Raises EMyException("Image cannot be shown") when the file cannot be read,
// its content is not a picture of that kind, it is cut short or its data
// cannot be whole, or decoding it would take more memory or work than a
// preview deserves.
QImage LoadPreview(const std::string& path);

// As LoadPreview, for the bytes of a picture file whose name ends in
// `extension` (the text after the last dot, without it).
QImage LoadPreviewFromBytes(const QByteArray& bytes, std::string_view extension);
