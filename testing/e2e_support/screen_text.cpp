#include "testing/e2e_support/screen_text.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "testing/e2e_support/process.h"
#include "testing/scratch.h"
#include "testing/shell.h"

namespace e2e {

bool TextRecognitionAvailable() { return !FindProgram("tesseract").empty(); }

std::string ReadLineOfText(const QImage& image) {
    if (image.isNull()) return {};
    // Screen text is small for the engine, which wants letters some 30
    // pixels high: four times as large, smoothly, in grey.
    const QImage large = image.convertToFormat(QImage::Format_Grayscale8)
                             .scaled(image.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::string path = test::TemporaryRoot() / "screen-text-XXXXXX.png";
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) return {};
    ::close(fd);
    if (!large.save(QString::fromStdString(path), "PNG")) return {};

    // --psm 7: the image is a single line of text.
    const std::string command = "tesseract " + test::ShellQuoted(path) + " stdout --psm 7 -l eng 2>/dev/null";
    std::string raw;
    if (std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose); pipe != nullptr) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) raw += buffer;
    }
    std::filesystem::remove(path);

    std::string text;
    for (const char c : raw) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace e2e
