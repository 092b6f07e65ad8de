#include "test_pictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace test {

QImage Halves(QSize size, QImage::Format format) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width() / 2; ++x) picture.setPixel(x, y, qRgb(0, 0, 255));
    }
    return picture.convertToFormat(format);
}

QByteArray Encode(const QImage& picture, const char* format, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    return bytes;
}

namespace {

QByteArray BigEndian16(int value) {
    QByteArray bytes;
    bytes += char(value >> 8 & 0xFF);
    bytes += char(value & 0xFF);
    return bytes;
}

// A minimal Exif block: a big-endian TIFF header and a first directory with
// one entry, the orientation as a SHORT value.
QByteArray ExifOrientation(int orientation) {
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);                // byte order, magic number, offset of the directory
    tiff += BigEndian16(1);                                  // one entry
    tiff += BigEndian16(0x0112);                             // Orientation
    tiff += BigEndian16(3);                                  // of type SHORT
    tiff += QByteArray("\0\0\0\x01", 4);                     // one value
    tiff += BigEndian16(orientation) + QByteArray(2, '\0');  // the value, padded to four bytes
    tiff += QByteArray(4, '\0');                             // no further directory
    return QByteArray("Exif\0\0", 6) + tiff;
}

}  // namespace

QByteArray WithOrientation(const QByteArray& jpeg, int orientation) {
    const QByteArray payload = ExifOrientation(orientation);
    const QByteArray segment = QByteArray("\xFF\xE1", 2) + BigEndian16(int(payload.size()) + 2) + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray WithFrameSize(QByteArray jpeg, int width, int height) {
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg.replace(i + 5, 2, BigEndian16(height));
            jpeg.replace(i + 7, 2, BigEndian16(width));
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

std::string ScratchDir() {
    const char* root = std::getenv("TEST_TMPDIR");
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path base = root != nullptr ? root : std::filesystem::temp_directory_path();
    const std::filesystem::path dir = base / (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string WriteFile(const std::string& dir, const std::string& name, const QByteArray& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
}

}  // namespace test
