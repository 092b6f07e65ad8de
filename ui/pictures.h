#pragma once
// The pictures the window shows, drawn by the program itself.

#include <QImage>

namespace ui {

// The logo at the top right: the maker's name, 150 x 54 pixels.
QImage LogoPicture();
// The note panel's excerpt of the file-name rules, 544 x 206 pixels.
QImage FileNameRulesPicture();
// The program's icon, square, `size` pixels.
QImage ProgramIcon(int size);

}  // namespace ui
