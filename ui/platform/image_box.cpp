/*
 * Keeps one image, stretches it over the control at each paint and reports left clicks.
 */
#include "ui/platform/image_box.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui {

ImageBox::ImageBox(QWidget* parent) : QWidget(parent) {}

void ImageBox::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

void ImageBox::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image_);
}

void ImageBox::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // The press grabs the mouse, so a release outside the control arrives here too; it is not a
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace ui
