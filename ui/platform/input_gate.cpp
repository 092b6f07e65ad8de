/*
 * Filters the whole application's events while closed, because input goes to the window's child
 * widgets and not to the window alone. close() and open() install and remove the filter; closed_
 * makes repeated calls harmless, so one open() undoes several close() calls. In eventFilter(),
 * true drops an event and false lets it go on.
 */
#include "ui/platform/input_gate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

namespace ui {

InputGate::InputGate(QWidget& window, std::function<void()> escape)
    : QObject(&window), window_(window), escape_(std::move(escape)) {}

void InputGate::close() {
    if (closed_) return;
    closed_ = true;
    QApplication::instance()->installEventFilter(this);
}

void InputGate::open() {
    if (!closed_) return;
    closed_ = false;
    QApplication::instance()->removeEventFilter(this);
}

bool InputGate::eventFilter(QObject* watched, QEvent* event) {
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != &window_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Compares the exact widget: a child inside a control that was let through is still
            // blocked.
            return std::ranges::find(open_, widget) == open_.end();
        case QEvent::ShortcutOverride:
            event->accept();  // no shortcut either: the key comes here as a key press
            return true;
        case QEvent::KeyPress:
            // Called with no check for an empty function, so the constructor must be given a real
            // one.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) escape_();
            return true;
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

}  // namespace ui
