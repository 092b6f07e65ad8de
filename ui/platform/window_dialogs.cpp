/*
 * Shows a text in a modal box in the middle of the screen; both kinds of dialog go through Run()
 * and differ only in the icon.
 */
#include "ui/platform/window_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

namespace ui {
namespace {

// A message box that stands in the middle of the screen, whatever size and
// place the window has.
class CentredMessageBox : public QMessageBox {
public:
    CentredMessageBox(QWidget& window, QMessageBox::Icon icon, const QString& text)
        : QMessageBox(icon, QApplication::applicationName(), text, QMessageBox::Ok, &window) {
        // Text that looks like markup is shown as written.
        setTextFormat(Qt::PlainText);
        setWindowModality(Qt::ApplicationModal);
    }

protected:
    void showEvent(QShowEvent* event) override {
        // The base class goes first, so that the box has its size before it is centred. The frame
        // is centred, not the client area, as move() places the frame's corner.
        QMessageBox::showEvent(event);
        if (const QScreen* screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->geometry().center());
            move(frame.topLeft());
        }
    }
};

void Run(QWidget& window, QMessageBox::Icon icon, const QString& text) {
    CentredMessageBox box(window, icon, text);
    // Runs an event loop of its own until the box is closed, so the caller's window goes on
    // getting events meanwhile.
    box.exec();
}

}  // namespace

void ModalDialogs::showMessage(QWidget& window, const QString& text) { Run(window, QMessageBox::NoIcon, text); }

void ModalDialogs::showErrorReport(QWidget& window, const QString& text) { Run(window, QMessageBox::Critical, text); }

// "Disk full" becomes "Disk full."; an empty message becomes a lone ".".
QString ErrorReportText(const QString& message) { return message.endsWith(u'.') ? message : message + u'.'; }

}  // namespace ui
