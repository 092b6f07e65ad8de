#pragma once
// A push button; most of the window's buttons show the hand pointer.

#include <QPushButton>

namespace ui {

class PushButton : public QPushButton {
    Q_OBJECT
public:
    enum class Cursor { Arrow, Hand };
    PushButton(const QString& caption, Cursor cursor, QWidget* parent);
};

}  // namespace ui
