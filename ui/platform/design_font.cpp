#include "ui/platform/design_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QToolTip>

namespace ui {

QFont DesignFont(int pixelHeight, QFont::Weight weight) {
    QFont font;
    // The same letter widths, face after face; the desktop's sans-serif
    // face only where none of them is installed.
    font.setFamilies({"Liberation Sans", "Arimo", "Arial"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setWeight(weight);
    // The design's face is a bitmap font, drawn on whole pixels. Its stand-in
    // is hinted fully at the design's pixel heights: as crisp, and each letter
    // is drawn once, not once for every fraction of a pixel it may start at.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void UseDesignFontInWindows() {
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QApplication::setFont(DesignFont(13));  // first: it clears the fonts of classes
    QApplication::setFont(desktop, "QMessageBox");
    QToolTip::setFont(desktop);
}

}  // namespace ui
