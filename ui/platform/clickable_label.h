#pragma once
// A caption that sizes itself to its text and can be clicked.

#include <QLabel>

namespace ui {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    ClickableLabel(const QString& caption, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace ui
