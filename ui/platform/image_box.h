#pragma once
// A picture drawn stretched over the whole control; a click on it is told.

#include <QImage>
#include <QWidget>

namespace ui {

class ImageBox : public QWidget {
    Q_OBJECT
public:
    explicit ImageBox(QWidget* parent);

    void setImage(QImage image);
    const QImage& image() const { return image_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage image_;
};

}  // namespace ui
