#pragma once
// A panel with a caption on its etched frame, as the classic group box looks.
// It draws the frame itself: the desktop style paints its own from a picture
// file, and loading that at the first paint pulls in every image plug-in.

#include <QGroupBox>

namespace ui {

class GroupBox : public QGroupBox {
    Q_OBJECT
public:
    GroupBox(const QString& title, QWidget* parent);

    // Where the caption is drawn on the frame, in the panel's coordinates;
    // the part outside the panel is cut off.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
