#include "ui/platform/byte_text.h"

#include <vector>

namespace ui {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// One shown piece of the byte string: the bytes [begin, end) appear as the
// UTF-16 units [textBegin, textEnd) of the decoded text.
struct Piece {
    std::size_t begin, end;
    qsizetype textBegin, textEnd;
};

// Length of the valid UTF-8 sequence starting at `bytes[i]` and its code
// point, or 0 when the byte there does not begin one.
std::size_t DecodeOne(std::string_view bytes, std::size_t i, char32_t& codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past Unicode are not text.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

QString Decode(std::string_view bytes, std::vector<Piece>* pieces) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        std::size_t length = DecodeOne(bytes, i, codePoint);
        const qsizetype textBegin = text.size();
        if (length == 0) {
            text.append(QChar(kReplacement));
            length = 1;
        } else {
            text.append(QString::fromUcs4(&codePoint, 1));
        }
        if (pieces) pieces->push_back({i, i + length, textBegin, text.size()});
        i += length;
    }
    return text;
}

}  // namespace

QString DisplayText(std::string_view bytes) { return Decode(bytes, nullptr); }

std::string EditedBytes(const QString& text, std::string_view shown) {
    std::vector<Piece> pieces;
    const QString original = Decode(shown, &pieces);
    if (text == original) return std::string(shown);

    // Whole pieces that the text still starts with...
    std::size_t head = 0;
    while (head < pieces.size()) {
        const Piece& p = pieces[head];
        if (text.size() < p.textEnd || QStringView(text).mid(p.textBegin, p.textEnd - p.textBegin) !=
                                           QStringView(original).mid(p.textBegin, p.textEnd - p.textBegin))
            break;
        ++head;
    }
    const qsizetype headText = head == 0 ? 0 : pieces[head - 1].textEnd;

    // ...and ends with, without overlapping the head.
    std::size_t tail = pieces.size();
    while (tail > head) {
        const Piece& p = pieces[tail - 1];
        const qsizetype fromEnd = original.size() - p.textBegin;
        if (text.size() - fromEnd < headText ||
            QStringView(text).right(fromEnd) != QStringView(original).right(fromEnd))
            break;
        --tail;
    }
    const qsizetype tailText = tail == pieces.size() ? 0 : original.size() - pieces[tail].textBegin;

    const std::size_t headBytes = head == 0 ? 0 : pieces[head - 1].end;
    const std::size_t tailBytes = tail == pieces.size() ? shown.size() : pieces[tail].begin;
    const QString typed = text.mid(headText, text.size() - headText - tailText);

    std::string bytes(shown.substr(0, headBytes));
    bytes += typed.toUtf8().toStdString();
    bytes += shown.substr(tailBytes);
    return bytes;
}

}  // namespace ui
