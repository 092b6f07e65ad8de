#pragma once
// The header panel: FILE HEADER opens the header field, leaving the field
// with a header offers START RENAME, and the run or CANCEL closes the
// field again. The panel keeps its step and shows the controls of that
// step; the window runs the batch and writes the status line.

#include <QObject>
#include <string>

#include "core/shared_state.h"

namespace ui {

class EntryField;
class PushButton;

class HeaderPanel : public QObject {
public:
    enum class State {
        Idle,      // FILE HEADER
        Entering,  // CANCEL and the header field
        Ready,     // CANCEL, the header field and START RENAME
        Running,   // the header field, until the batch has ended
    };

    struct Controls {
        PushButton& fileHeader;
        PushButton& cancel;
        EntryField& field;
        PushButton& startRename;
    };

    // The header is kept in `shared`, where the run takes it from.
    HeaderPanel(Controls controls, core::SharedState& shared, QObject* parent);

    State state() const { return state_; }
    // The header the field last committed; it outlives runs and CANCEL.
    const std::string& header() const { return shared_.Header; }

    // FILE HEADER: the field shows, with the text it had the last time, and
    // takes the focus.
    void open();
    // Leaving the field stores its text as the header. A header offers
    // START RENAME, which takes the focus; an empty one changes nothing
    // else, so that a START RENAME already offered stays. Returns whether
    // there is a header.
    bool commit();
    void start();
    // The batch has ended, or CANCEL: FILE HEADER is offered again.
    void close();
    // The directory's guard decides whether FILE HEADER shows, whatever
    // step the panel is in.
    void offer(bool offered);

private:
    void enter(State state);

    Controls controls_;
    core::SharedState& shared_;
    State state_ = State::Idle;
    bool offered_ = true;
};

}  // namespace ui
