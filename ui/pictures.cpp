/*
 * Paints each picture with QPainter into a new premultiplied ARGB image and returns it by value,
 * keeping nothing between calls. A QImage made from a size starts with undefined pixels, so each
 * function covers the whole image before it draws anything else. The logo and the rules panel use
 * fixed pixel positions, with text in DesignFont. The icon has no text and is drawn in units that
 * scale to the size asked for.
 */
#include "ui/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ui/platform/design_font.h"

namespace ui {

namespace {

// The lettering of the logo is in the window's own caption font, the one
// font the start-up loads anyway (a bold face of its own, at two sizes, cost
// the start-up two more font look-ups): larger by scaling the painter, bold
// by drawing it twice, a pixel apart.
void DrawHeavyText(QPainter& painter, const QRectF& box, const QString& text, qreal scale) {
    // The scale must not outlast this call: LogoPicture draws its second line at scale 1 with the
    // same painter.
    painter.save();
    painter.scale(scale, scale);
    // The painter's scale multiplies the rectangle as well, so the box is divided first. At scale
    // 2 the box (0, 2, 150, 34) becomes (0, 1, 75, 17) and lands where the caller asked.
    const QRectF scaled(box.topLeft() / scale, box.size() / scale);
    painter.drawText(scaled, Qt::AlignCenter, text);
    painter.drawText(scaled.translated(1 / scale, 0), Qt::AlignCenter, text);
    painter.restore();
}

}  // namespace

QImage LogoPicture() {
    QImage image(150, 54, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 54);
    sky.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    sky.setColorAt(1, QColor(0x0b, 0x24, 0x4a));
    painter.fillRect(image.rect(), sky);
    painter.setFont(DesignFont(13));
    painter.setPen(QColor(0xff, 0xd2, 0x4a));
    DrawHeavyText(painter, QRectF(0, 2, 150, 34), "Ardeno", 2);
    painter.setPen(Qt::white);
    DrawHeavyText(painter, QRectF(0, 34, 150, 18), "T A B R I N", 1);
    return image;
}

QImage FileNameRulesPicture() {
    QImage image(544, 206, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // An outline one pixel wide runs along x + width and y + height, so the full rectangle would
    // lose its right and bottom edges outside the image.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));

    painter.setPen(QColor(0x00, 0x33, 0x99));
    painter.setFont(DesignFont(15, QFont::Bold));
    painter.drawText(QRect(12, 8, 520, 22), Qt::AlignLeft | Qt::AlignVCenter, "To rename a file or folder");

    painter.setPen(Qt::black);
    painter.setFont(DesignFont(13));
    const char* steps[] = {
        "1.  Select the file or folder you want to rename.",
        "2.  Choose Rename from the File menu.",
        "3.  Type the new name, and then press ENTER.",
    };
    // The steps are drawn at y = 36, 58 and 80, which leaves y at 102. The heading below then
    // starts at 110 and its text at 132, ending at 192 of the 206 pixels; a further step would
    // push both down by 22.
    int y = 36;
    for (const char* step : steps) {
        painter.drawText(QRect(24, y, 508, 20), Qt::AlignLeft | Qt::AlignVCenter, step);
        y += 22;
    }

    painter.setFont(DesignFont(13, QFont::Bold));
    painter.drawText(QRect(12, y + 8, 520, 20), Qt::AlignLeft | Qt::AlignVCenter, "Note");
    painter.setFont(DesignFont(13));
    painter.drawText(QRect(24, y + 30, 508, 60), Qt::AlignLeft | Qt::TextWordWrap,
                     "A file name can contain up to 255 characters, including spaces. "
                     "It cannot contain any of the following characters:\n"
                     "\\  /  :  *  ?  \"  <  >  |");
    return image;
}

QImage ProgramIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is in units of a 64 x 64 grid, pen widths included. The divisor is a
    // floating-point number because 16 / 64 in integers would be 0.
    painter.scale(size / 64.0, size / 64.0);

    // A picture card with a name tag: renaming camera pictures.
    painter.setPen(QPen(QColor(0x0b, 0x24, 0x4a), 2));
    painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
    painter.drawRoundedRect(QRectF(6, 8, 52, 40), 5, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xd2, 0x4a));
    painter.drawEllipse(QPointF(44, 20), 5, 5);
    painter.setBrush(QColor(0x7c, 0xc0, 0x5a));
    QPainterPath hills;
    hills.moveTo(8, 46);
    hills.lineTo(24, 26);
    hills.lineTo(34, 38);
    hills.lineTo(40, 32);
    hills.lineTo(56, 46);
    hills.closeSubpath();
    painter.drawPath(hills);
    painter.setPen(QPen(QColor(0x0b, 0x24, 0x4a), 2));
    painter.setBrush(QColor(0xff, 0xff, 0xdc));
    // Drawn after the card and the hills, because it covers their lower edges from y = 42 down.
    painter.drawRoundedRect(QRectF(14, 42, 44, 16), 3, 3);
    painter.setPen(QPen(QColor(0x0b, 0x24, 0x4a), 2.5));
    painter.drawLine(QPointF(19, 50), QPointF(44, 50));
    painter.drawLine(QPointF(48, 45), QPointF(48, 55));
    return image;
}

}  // namespace ui
