/*
 * Measures contrast from the luminance of two colours and uses it to pick readable text, and
 * separately maps the tooltip colours onto a widget's ordinary palette roles.
 */
#include "ui/platform/colours.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace ui {
namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double first = Luminance(a);
    const double second = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White and
    // black give 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableTextOn(const QColor& background, const QPalette& palette) {
    const QColor text = palette.color(QPalette::Text);
    if (ContrastRatio(text, background) >= kReadableContrast) return text;
    // One of the two always reaches kReadableContrast: even on the worst background both give
    // about 4.58.
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

void UseTooltipColours(QWidget& widget) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    widget.setPalette(palette);
}

}  // namespace ui
