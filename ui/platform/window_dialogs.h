#pragma once
// The modal boxes the window shows: the message dialog the core speaks
// through, and the error report for an exception a handler did not expect
// to survive. The window takes them through this interface so that tests can
// record the texts instead of waiting for a user to press OK.

#include <QString>

class QWidget;

namespace ui {

class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;
    // Shows `text` without icon and returns when the user has pressed OK.
    virtual void showMessage(QWidget& window, const QString& text) = 0;
    // Shows `text` with the error icon and returns when the user has pressed OK.
    virtual void showErrorReport(QWidget& window, const QString& text) = 0;
};

// The real ones: application-modal message boxes centred on the screen, with
// the application title (the application name) as caption and a single OK
// button.
class ModalDialogs : public WindowDialogs {
public:
    void showMessage(QWidget& window, const QString& text) override;
    void showErrorReport(QWidget& window, const QString& text) override;
};

// The text of an error report: the message with a final "." when it has none.
QString ErrorReportText(const QString& message);

}  // namespace ui
