#include "ui/platform/entry_field.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "ui/platform/byte_text.h"

namespace ui {

EntryField::EntryField(QWidget* parent) : QLineEdit(parent) {
    // A path longer than the field is shown whole as its tool tip.
    connect(this, &QLineEdit::textChanged, this, &QWidget::setToolTip);
}

void EntryField::setBytes(std::string bytes) {
    setText(DisplayText(bytes));
    shownBytes_ = std::move(bytes);
}

std::string EntryField::bytes() const { return EditedBytes(text(), shownBytes_); }

void EntryField::keyPressEvent(QKeyEvent* event) {
    if (keyPressHandler_ && keyPressHandler_(*this, *event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EntryField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Entering the field from another control selects its text, so that
    // typing replaces it, unless a click has put the cursor somewhere. The
    // focus may arrive as the window is activated (it was given while a
    // dialog was up); coming back from another application is no entry.
    const bool entering = !entered_;
    entered_ = true;
    if (entering && event->reason() != Qt::MouseFocusReason) selectAll();
}

void EntryField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    // A dialog, a popup or another application took the focus for a while;
    // it comes back here, so the field is not left.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    entered_ = false;
    emit exited();
}

ReadOnlyField::ReadOnlyField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus);
    QPalette aqua = palette();
    aqua.setColor(QPalette::Base, QColor(0x00, 0xFF, 0xFF));
    aqua.setColor(QPalette::Text, Qt::black);
    setPalette(aqua);
}

void ReadOnlyField::setBytes(std::string_view bytes) {
    setText(DisplayText(bytes));
    setToolTip(text());
    // A path longer than the field shows its end: the file name, or the
    // directory's own name.
    end(false);
}

}  // namespace ui
