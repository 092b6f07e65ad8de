#pragma once
// The font the window was designed with, "MS Sans Serif", at a pixel height.
// Where it is missing (on most desktops), the desktop's sans-serif font
// stands in for it.

#include <QFont>

namespace ui {

QFont DesignFont(int pixelHeight, QFont::Weight weight = QFont::Normal);

// Makes the design font at the panel's height the application's font, before
// the window is built; message boxes and tool tips keep the desktop's font,
// which follows the desktop's size settings. The window's controls are drawn
// in the design font anyway; as the application's font it is also the one a
// line edit lays out its first, empty text in, so the start-up sets up one
// font, not two.
void UseDesignFontInWindows();

}  // namespace ui
