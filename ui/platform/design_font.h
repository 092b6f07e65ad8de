#pragma once
// The font the window was designed with, at a pixel height. The design's
// face, "MS Sans Serif", is a bitmap font of one desktop only; the window asks
// for a face with its letter widths instead, "Liberation Sans" (Debian's
// fonts-liberation2, a dependency of the package), or one of the faces with
// the same widths where that is missing. A wider stand-in would cut the
// captions that fill their panels.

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
