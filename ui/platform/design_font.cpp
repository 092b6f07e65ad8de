#include "ui/platform/design_font.h"

namespace ui {

QFont DesignFont(int pixelHeight, QFont::Weight weight) {
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(weight);
    return font;
}

}  // namespace ui
