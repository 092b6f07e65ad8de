#include "ui/preview/jpeg_decode.h"

#include <jerror.h>
#include <jpeglib.h>

#include <QImage>
#include <QScopeGuard>
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

namespace preview {

namespace {

// The library reports a fatal error by calling error_exit, which must not
// return: it jumps back to the call that set `exit`. Warnings come through
// emit_message and decoding goes on.
struct Errors : jpeg_error_mgr {
    std::jmp_buf exit;
    bool rowsLost = false;
};

Errors& ErrorsOf(j_common_ptr info) { return *static_cast<Errors*>(info->err); }

[[noreturn]] void Exit(j_common_ptr info) { std::longjmp(ErrorsOf(info).exit, 1); }

// The warnings after which a row shows what the data did not hold.
void NoteWarning(j_common_ptr info, int level) {
    if (level >= 0) return;  // a trace message
    switch (info->err->msg_code) {
        case JWRN_HIT_MARKER:     // "premature end of data segment": the rest of the scan filled with zeros
        case JWRN_MUST_RESYNC:    // a restart marker other than the next: data skipped or rows shifted
        case JWRN_HUFF_BAD_CODE:  // a code that the table does not hold
            ErrorsOf(info).rowsLost = true;
            break;
        default:  // stray bytes before a marker, the end of the data in place of the end marker, ...
            break;
    }
}

void Quiet(j_common_ptr) {}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32 = JCS_EXT_BGRA;  // the bytes of a Format_RGB32 pixel, alpha 255
#else
constexpr J_COLOR_SPACE kRgb32 = JCS_EXT_ARGB;
#endif

// The least n in 1 to 8 with n / 8 of `stored` at least `wanted` each way;
// 8 when there is none.
unsigned Eighths(QSize stored, QSize wanted) {
    for (unsigned n = 1; n < 8; ++n) {
        if (qint64{stored.width()} * n >= qint64{wanted.width()} * 8 &&
            qint64{stored.height()} * n >= qint64{wanted.height()} * 8) {
            return n;
        }
    }
    return 8;
}

// The calls below may end in a jump back to their setjmp: they hold nothing
// that needs destroying, and read nothing that changed after it.

// Reads the headers and sets the decoding up for the output size.
bool ReadHeader(jpeg_decompress_struct& info, QByteArrayView bytes, QSize atLeast) {
    if (setjmp(ErrorsOf(reinterpret_cast<j_common_ptr>(&info)).exit) != 0) return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            info.out_color_space = JCS_CMYK;
            break;
        default:
            info.out_color_space = kRgb32;
    }
    info.scale_num = Eighths(QSize(int(info.image_width), int(info.image_height)), atLeast);
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    return true;
}

// Decodes every row into `picture`, made at the output size.
bool ReadRows(jpeg_decompress_struct& info, QImage& picture) {
    if (setjmp(ErrorsOf(reinterpret_cast<j_common_ptr>(&info)).exit) != 0) return false;
    jpeg_start_decompress(&info);
    const bool cmyk = info.out_color_space == JCS_CMYK;
    // CMYK comes a row at a time into the library's own memory, then to RGB.
    const JSAMPARRAY cmykRow =
        cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 4, 1)
             : nullptr;
    constexpr int kRowsAtOnce = 8;
    while (info.output_scanline < info.output_height) {
        const int first = int(info.output_scanline);
        JSAMPROW rows[kRowsAtOnce];
        const int count = cmyk ? 1 : std::min(kRowsAtOnce, int(info.output_height) - first);
        for (int i = 0; i < count; ++i) rows[i] = cmyk ? cmykRow[0] : picture.scanLine(first + i);
        const int read = int(jpeg_read_scanlines(&info, rows, JDIMENSION(count)));
        if (read == 0) return false;
        if (!cmyk) continue;
        // Stored inverted, as Adobe's programs write CMYK and as Qt reads it.
        const JSAMPLE* in = cmykRow[0];
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(first));
        for (JDIMENSION x = 0; x < info.output_width; ++x, in += 4) {
            const int k = in[3];
            out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

Picture DecodeJpeg(QByteArrayView bytes, QSize atLeast, qint64 limitBytes) {
    jpeg_decompress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors);
    errors.error_exit = Exit;
    errors.emit_message = NoteWarning;
    errors.output_message = Quiet;
    jpeg_create_decompress(&info);
    const auto destroy = qScopeGuard([&info] { jpeg_destroy_decompress(&info); });

    if (!ReadHeader(info, bytes, atLeast)) return core::Result(kDamaged);
    const bool grey = info.out_color_space == JCS_GRAYSCALE;
    const QSize size(int(info.output_width), int(info.output_height));
    if (qint64{size.width()} * size.height() * (grey ? 1 : 4) > limitBytes) return core::Result(kTooLarge);
    QImage picture(size, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (picture.isNull()) return core::Result(ENOMEM);
    if (!ReadRows(info, picture) || errors.rowsLost) return core::Result(kDamaged);
    return picture;
}

}  // namespace preview
