#pragma once
// The one-line status text at the bottom of the window.

#include <QLabel>

namespace ui {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent);

    // Replaces the whole text and paints it at once: a handler that goes on
    // working (renaming a large directory) must not leave the old text up.
    void setStatus(const QString& text);
};

}  // namespace ui
