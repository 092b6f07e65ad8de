#pragma once
// Keeps the user's input away from a window while it works: clicks, keys and
// the wheel are dropped, not queued for later, so that nothing the user did
// meanwhile happens afterwards. The window keeps its look. The controls let
// through still take the mouse, and Esc is told rather than dropped. Other
// windows (a message box shown meanwhile) are not touched.

#include <QObject>
#include <functional>
#include <vector>

class QWidget;

namespace ui {

class InputGate : public QObject {
public:
    InputGate(QWidget& window, std::function<void()> escape);

    void letThrough(QWidget& control) { open_.push_back(&control); }
    void close();
    void open();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<void()> escape_;
    std::vector<QWidget*> open_;
    bool closed_ = false;
};

}  // namespace ui
