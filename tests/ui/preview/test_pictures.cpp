/*
 * Makes picture files in memory, so that tests can ask for odd formats without stored samples.
 * Qt's own writer serves the plain cases, the JPEG library serves EncodeJpeg, and the flat
 * progressive JPEG, the Exif segment and the bitmaps are put together byte by byte. The small
 * helpers fix the byte order: big-endian for JPEG and Exif, little-endian for bitmaps. Nothing is
 * shared between calls; each encoder returns its own bytes, which WriteFile can store in the
 * directory that ScratchDir gives.
 */
#include "tests/ui/preview/test_pictures.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <array>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/scratch.h"

namespace test {

QImage Halves(QSize size, QImage::Format format) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // An odd width gives the middle column to the red side: of 5 columns, 0 and 1 turn blue.
    // HalvesPixel splits at the same column.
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
    // EXPECT rather than ASSERT, as ASSERT cannot be used in a function that returns a value;
    // after a failure the caller still gets whatever was written.
    EXPECT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    return bytes;
}

namespace {

// The colour of Halves() at column x, in the components of the colour space:
// blue on the left, red on the right. CMYK values are stored inverted, as
// Adobe's programs write them and Qt reads them.
void HalvesPixel(const JpegRecipe& recipe, int x, JSAMPLE* pixel) {
    const bool left = x < recipe.size.width() / 2;
    switch (recipe.colour) {
        case JpegRecipe::Colour::Grey:
            pixel[0] = recipe.flat ? 128 : left ? 40 : 220;
            return;
        case JpegRecipe::Colour::Cmyk:
            // Inverted, 255 means no black ink. The other three then read like red, green and
            // blue, so 0, 0, 255 is full cyan and magenta without yellow, which is blue, and CMYK
            // can share the RGB case.
            pixel[3] = 255;
            [[fallthrough]];
        case JpegRecipe::Colour::YCbCr:  // given as RGB
            pixel[0] = recipe.flat ? 128 : left ? 0 : 255;
            pixel[1] = recipe.flat ? 128 : 0;
            pixel[2] = recipe.flat ? 128 : left ? 255 : 0;
            return;
    }
}

void SetUp(jpeg_compress_struct& info, const JpegRecipe& recipe) {
    constexpr std::pair<int, J_COLOR_SPACE> input[] = {{1, JCS_GRAYSCALE}, {3, JCS_RGB}, {4, JCS_CMYK}};
    // Indexed by the enum's value, so the table must keep the order Grey, YCbCr, Cmyk.
    const auto [components, space] = input[int(recipe.colour)];
    info.image_width = JDIMENSION(recipe.size.width());
    info.image_height = JDIMENSION(recipe.size.height());
    info.input_components = components;
    info.in_color_space = space;
    // Reads the input colour space set above and resets the other parameters, so quality,
    // sampling, progression and restarts must all come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    for (std::size_t i = 0; i < recipe.sampling.size(); ++i) {
        info.comp_info[i].h_samp_factor = recipe.sampling[i].first;
        info.comp_info[i].v_samp_factor = recipe.sampling[i].second;
    }
    if (recipe.progressive) jpeg_simple_progression(&info);
    // The interval counts MCUs, the library's coding units, not rows.
    if (recipe.restarts) info.restart_interval = 1;
}

}  // namespace

QByteArray EncodeJpeg(const JpegRecipe& recipe) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);  // an error ends the test program with the library's message
    jpeg_create_compress(&info);
    // Given a null buffer, the library allocates one and replaces it as the data grows. Pointer
    // and size are final only after jpeg_finish_compress, and the caller must free the memory.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    SetUp(info, recipe);
    jpeg_start_compress(&info, TRUE);

    // Sized only after SetUp, which sets input_components. One row is enough because all rows of
    // the picture are alike; the loop below writes it again and again.
    std::vector<JSAMPLE> row(std::size_t(recipe.size.width()) * std::size_t(info.input_components));
    for (int x = 0; x < recipe.size.width(); ++x) HalvesPixel(recipe, x, &row[std::size_t(x * info.input_components)]);
    JSAMPROW rows[] = {row.data()};
    while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);

    // Copies the data, so the library's buffer can be freed right after.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

namespace {

// Keeps the low 16 bits only: 600 becomes 0x02 0x58, and 65536 would become 0.
QByteArray BigEndian16(int value) {
    QByteArray bytes;
    bytes += char(value >> 8 & 0xFF);
    bytes += char(value & 0xFF);
    return bytes;
}

// The length field counts itself but not the marker, so a payload of 65 bytes is stored as 67. A
// payload may hold at most 65533 bytes.
QByteArray Segment(const char* marker, const QByteArray& payload) {
    return QByteArray(marker, 2) + BigEndian16(int(payload.size()) + 2) + payload;
}

}  // namespace

QByteArray FlatProgressiveJpeg(QSize size) {
    // Partly covered blocks count as whole ones: 20x10 gives 3 * 2 = 6 blocks.
    const qint64 blocks = qint64{(size.width() + 7) / 8} * ((size.height() + 7) / 8);
    // The lengths are passed explicitly because the literals hold zero bytes, where a plain C
    // string would end. Height goes before width in a frame header.
    const QByteArray frame = QByteArray("\x08", 1) + BigEndian16(size.height()) + BigEndian16(size.width()) +
                             QByteArray("\x01\x01\x11\x00", 4);  // one component: id 1, sampling 1x1, table 0
    // DC table 0 with a single code "0" for the difference 0.
    const QByteArray dcTable = QByteArray("\x00\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0');
    const QByteArray scan("\x01\x01\x00\x00\x00\x00", 6);  // component 1, tables 0; DC only, first scan
    // One zero bit a block; the last byte is padded with one bits.
    QByteArray data(qsizetype(blocks / 8), '\0');
    // With 6 blocks this is 0xFF >> 6 = 0x03, six zero bits and two ones. The top bit is always
    // zero here, so no 0xFF arises in the data that would need a stuffed zero after it.
    if (blocks % 8 != 0) data += char(0xFF >> (blocks % 8));
    // The tables and the frame must precede the scan that uses them. Every DC value decodes to 0,
    // which the decoder's level shift turns into grey 128.
    return QByteArray("\xFF\xD8", 2) + Segment("\xFF\xDB", QByteArray(1, '\0') + QByteArray(64, '\x01')) +
           Segment("\xFF\xC2", frame) + Segment("\xFF\xC4", dcTable) + Segment("\xFF\xDA", scan) + data +
           QByteArray("\xFF\xD9", 2);
}

namespace {

// A minimal Exif block: a big-endian TIFF header and a first directory with
// one entry, the orientation as a SHORT value, then `padding` bytes that no
// entry points to, as a camera's maker notes and thumbnail.
QByteArray ExifOrientation(int orientation, int padding) {
    // The directory's offset counts from the "MM", not from the "Exif" prefix added at the end.
    // Prefix, header and directory take 32 bytes, which leaves at most 65501 for `padding` in one
    // segment.
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);                // byte order, magic number, offset of the directory
    tiff += BigEndian16(1);                                  // one entry
    tiff += BigEndian16(0x0112);                             // Orientation
    tiff += BigEndian16(3);                                  // of type SHORT
    tiff += QByteArray("\0\0\0\x01", 4);                     // one value
    tiff += BigEndian16(orientation) + QByteArray(2, '\0');  // the value, padded to four bytes
    tiff += QByteArray(4, '\0');                             // no further directory
    tiff += QByteArray(padding, '\x5A');
    return QByteArray("Exif\0\0", 6) + tiff;
}

}  // namespace

QByteArray WithOrientation(const QByteArray& jpeg, int orientation, int padding) {
    const QByteArray payload = ExifOrientation(orientation, padding);
    // The first two bytes must be the start marker. The rest follows unchanged, including any Exif
    // segment already there.
    return jpeg.left(2) + Segment("\xFF\xE1", payload) + jpeg.mid(2);
}

namespace {

void AppendLittleEndian(QByteArray& bytes, quint32 value, int count) {
    for (int i = 0; i < count; ++i) bytes += char(value >> (8 * i) & 0xFF);
}

// A channel of 8 bits rounded to `bits` bits.
quint32 Channel(int value, int bits) { return quint32((value * ((1 << bits) - 1) + 127) / 255); }

}  // namespace

QByteArray EncodeBitmap(const QImage& picture, const BitmapRecipe& recipe) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const bool paletted = recipe.bits <= 8;
    const bool masked = recipe.bits == 32 || recipe.bitfields;
    std::vector<QRgb> palette;
    if (paletted) {
        // Colours are numbered in order of first appearance from the top left, so Halves() gets
        // blue as 0 and red as 1.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (std::ranges::count(palette, image.pixel(x, y)) == 0) palette.push_back(image.pixel(x, y));
            }
        }
        EXPECT_LE(palette.size(), std::size_t{1} << recipe.bits) << "colours for a palette";
    }
    // The masks of the channels, red, green, blue and alpha.
    const std::array<quint32, 4> masks = recipe.bits == 32 ? std::array<quint32, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000}
                                                           : std::array<quint32, 4>{0xF800, 0x07E0, 0x001F, 0};
    const int headerSize = recipe.bits == 32 ? 108 : 40;  // with alpha: the version 4 header, masks inside
    const int afterHeader = paletted ? 4 * int(palette.size()) : masked && recipe.bits == 16 ? 12 : 0;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits need 15 bytes and take (120
    // + 31) / 32 * 4 = 16.
    const int stride = (width * recipe.bits + 31) / 32 * 4;
    // The file header takes 14 bytes, so a picture with two palette colours has its pixels at 14 +
    // 40 + 8 = 62.
    const int offset = 14 + headerSize + afterHeader;

    QByteArray bytes("BM");
    AppendLittleEndian(bytes, quint32(offset + stride * height), 4);
    AppendLittleEndian(bytes, 0, 4);
    AppendLittleEndian(bytes, quint32(offset), 4);
    AppendLittleEndian(bytes, quint32(headerSize), 4);
    AppendLittleEndian(bytes, quint32(width), 4);
    // A negative height wraps to two's complement: -2 is stored as FE FF FF FF.
    AppendLittleEndian(bytes, quint32(recipe.topDown ? -height : height), 4);
    AppendLittleEndian(bytes, 1, 2);  // planes
    AppendLittleEndian(bytes, quint32(recipe.bits), 2);
    AppendLittleEndian(bytes, masked ? 3 : 0, 4);  // compression: bit fields or none
    AppendLittleEndian(bytes, quint32(stride * height), 4);
    AppendLittleEndian(bytes, 2835, 4);  // 72 dots an inch, each way
    AppendLittleEndian(bytes, 2835, 4);
    // The count lets a palette be shorter than the bits allow, in step with the offset above; it
    // is 0 without a palette.
    AppendLittleEndian(bytes, quint32(palette.size()), 4);
    AppendLittleEndian(bytes, 0, 4);
    if (headerSize == 108) {
        for (const quint32 mask : masks) AppendLittleEndian(bytes, mask, 4);
        AppendLittleEndian(bytes, 0x73524742, 4);  // "sRGB"
        bytes += QByteArray(36 + 12, '\0');        // end points and gamma, unused with sRGB
    } else if (afterHeader == 12) {
        for (int i = 0; i < 3; ++i) AppendLittleEndian(bytes, masks[std::size_t(i)], 4);
    }
    // Little-endian order turns 0xRRGGBB into blue, green, red and a zero byte, as palette entries
    // are stored.
    for (const QRgb colour : palette) AppendLittleEndian(bytes, colour & 0xFFFFFF, 4);

    for (int row = 0; row < height; ++row) {
        const int y = recipe.topDown ? row : height - 1 - row;
        QByteArray line;
        quint32 bitsPending = 0;
        int pending = 0;
        for (int x = 0; x < width; ++x) {
            const QRgb colour = image.pixel(x, y);
            switch (recipe.bits) {
                case 1:
                case 8: {
                    const auto index = quint32(std::ranges::find(palette, colour) - palette.begin());
                    // The leftmost pixel ends up in the highest bit: eight 1-bit pixels of
                    // Halves() give 00001111, or 0x0F. At 8 bits each pixel fills a byte at once.
                    bitsPending = bitsPending << recipe.bits | index;
                    pending += recipe.bits;
                    if (pending == 8) {
                        line += char(bitsPending);
                        bitsPending = 0;
                        pending = 0;
                    }
                    break;
                }
                case 16: {
                    const int green = recipe.bitfields ? 6 : 5;
                    // Red moves up by one bit when green has six: full red is 0x7C00 in 5-5-5 and
                    // 0xF800 in 5-6-5. Channel rounds to nearest, so 128 in 5 bits is (128 * 31 +
                    // 127) / 255 = 16.
                    const quint32 value = Channel(qRed(colour), 5) << (green + 5) |
                                          Channel(qGreen(colour), green) << 5 | Channel(qBlue(colour), 5);
                    AppendLittleEndian(line, value, 2);
                    break;
                }
                case 24:
                    AppendLittleEndian(line, colour & 0xFFFFFF, 3);
                    break;
                default:
                    AppendLittleEndian(line, colour, 4);
            }
        }
        // Only 1-bit rows can leave bits over. They move to the top of the byte: a Halves() row of
        // 5 pixels, 00111, becomes 0x38.
        if (pending != 0) line += char(bitsPending << (8 - pending));
        bytes += line + QByteArray(stride - line.size(), '\0');
    }
    return bytes;
}

std::string ScratchDir() {
    // Null outside a running test, so call this only from a test or its fixture's set-up.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    return FreshDirectory(std::string(test->test_suite_name()) + "." + test->name());
}

std::string WriteFile(const std::string& dir, const std::string& name, const QByteArray& bytes) {
    const std::string path = dir + "/" + name;
    // Binary mode keeps newline bytes as they are. The temporary stream closes at the end of the
    // statement, so the file is flushed before the path is returned. The directory must exist
    // already.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
}

}  // namespace test
