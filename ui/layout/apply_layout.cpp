#include "ui/layout/apply_layout.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include "geometry/controls.h"

namespace layout {

namespace {

QWidget* FindControl(const QWidget& window, std::string_view name) {
    const QString objectName = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    return window.findChild<QWidget*>(objectName);
}

// Height, Width, Left, Top in this order, as the row gives them. Qt widgets
// placed without layouts do not react to one property while another is being
// set, so one setGeometry() ends in the same state as four separate setters.
void Place(QWidget& control, const geometry::LayoutRow& row) {
    QRect frame = control.geometry();
    if (row.height) frame.setHeight(*row.height);
    if (row.width) frame.setWidth(*row.width);
    if (row.left) frame.moveLeft(*row.left);
    if (row.top) frame.moveTop(*row.top);
    control.setGeometry(frame);
}

}  // namespace

void ApplyLayout(QWidget& window, geometry::Scale scale) {
    for (const geometry::LayoutRow& row : geometry::ComputeLayout(scale)) {
        if (QWidget* control = FindControl(window, row.control)) Place(*control, row);
    }
}

}  // namespace layout
