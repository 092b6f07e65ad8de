#pragma once
// The single-line text fields of the window: entry fields the user types
// into, and read-only fields the program fills.

#include <QLineEdit>
#include <functional>
#include <string>

namespace ui {

// A field the user types into; its whole text is its tool tip. It tells when the focus has left it for
// another control of the window (not when a dialog, a popup or another
// application takes the focus), and lets the window see its keys first.
class EntryField : public QLineEdit {
    Q_OBJECT
public:
    // Returns true when it has dealt with the key, which then never reaches
    // the field.
    using KeyPressHandler = std::function<bool(EntryField& sender, QKeyEvent& event)>;

    explicit EntryField(QWidget* parent);

    void setKeyPressHandler(KeyPressHandler handler) { keyPressHandler_ = std::move(handler); }

    // Fills the field with a byte string (a path) for the user to edit.
    void setBytes(std::string bytes);
    // The field's text as bytes: what is left of the bytes set by the
    // program keeps them exactly, typed text is UTF-8.
    std::string bytes() const;

signals:
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    KeyPressHandler keyPressHandler_;
    std::string shownBytes_;
    bool entered_ = false;  // the focus is in the field, or comes back to it
};

// A read-only field coloured aqua that the program fills; the Tab key skips
// it, a click still reaches it so that its text can be copied. It shows the
// end of a text longer than itself, and the whole text as its tool tip.
class ReadOnlyField : public QLineEdit {
    Q_OBJECT
public:
    explicit ReadOnlyField(QWidget* parent);
    void setBytes(std::string_view bytes);
};

}  // namespace ui
