#pragma once
// The font the window was designed with, "MS Sans Serif", at a pixel height.
// Where it is missing (on most desktops), the desktop's sans-serif font
// stands in for it.

#include <QFont>

namespace ui {

QFont DesignFont(int pixelHeight, QFont::Weight weight = QFont::Normal);

}  // namespace ui
