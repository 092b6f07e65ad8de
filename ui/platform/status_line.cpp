#include "status_line.h"

namespace ui {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(4);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void StatusLine::setStatus(const QString& text) {
    setText(text);
    repaint();
}

}  // namespace ui
