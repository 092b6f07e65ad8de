#include "ui/platform/focus_ring.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace ui {
namespace {

constexpr int kRingWidth = 2;

// Lies over the whole control, on top of its own children (a list's
// viewport and scroll bars), shown only while the control has the focus.
// Clicks go through it to the control.
class FocusRing final : public QWidget {
public:
    explicit FocusRing(QWidget& control) : QWidget(&control), control_(control) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        control.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn:
                setGeometry(control_.rect());
                raise();
                show();
                break;
            case QEvent::FocusOut:
                hide();
                break;
            case QEvent::Resize:
                setGeometry(control_.rect());
                break;
            default:
                break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), kRingWidth));
        painter.drawRect(rect().adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2));
    }

private:
    QWidget& control_;
};

}  // namespace

void ShowFocusRing(QWidget& control) { new FocusRing(control); }

}  // namespace ui
