#pragma once
// Colours of the window that must stay readable under any desktop palette:
// every text colour is the partner of the background it is drawn on, or is
// chosen for that background.

#include <QColor>
#include <QPalette>

class QWidget;

namespace ui {

// The contrast ratio of two colours by their relative luminance, from 1
// (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The smallest contrast of text to its background that reads well.
inline constexpr double kReadableContrast = 4.5;

// The palette's text colour when it reads well on `background`, else black
// or white, whichever reads better.
QColor ReadableTextOn(const QColor& background, const QPalette& palette);

// The widget and the controls on it are drawn in the desktop's tooltip
// colours: the tooltip background with the tooltip text on it.
void UseTooltipColours(QWidget& widget);

}  // namespace ui
