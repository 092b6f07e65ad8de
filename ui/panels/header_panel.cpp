/*
 * Leads the header field from opening to the batch and back. enter() sets what shows from the step
 * and offered_, so offered_ is changed before it is called.
 */
#include "ui/panels/header_panel.h"

#include "ui/platform/entry_field.h"
#include "ui/platform/push_button.h"

namespace ui {

HeaderPanel::HeaderPanel(Controls controls, core::SharedState& shared, QObject* parent)
    : QObject(parent), controls_(controls), shared_(shared) {
    setObjectName("HeaderPanel");
    enter(State::Idle);
}

void HeaderPanel::open() {
    offered_ = false;
    enter(State::Entering);
    controls_.field.setFocus();
}

bool HeaderPanel::commit() {
    shared_.Header = controls_.field.bytes();
    // The empty text has already replaced the stored header here.
    if (shared_.Header.empty()) return false;
    // While Idle or Running the text is stored, but START RENAME is not offered, so leaving the
    // field during a batch cannot bring it back.
    if (state_ == State::Entering || state_ == State::Ready) {
        enter(State::Ready);
        controls_.startRename.setFocus();
    }
    return true;
}

void HeaderPanel::start() { enter(State::Running); }

void HeaderPanel::close() {
    offered_ = true;
    enter(State::Idle);
}

void HeaderPanel::offer(bool offered) {
    offered_ = offered;
    enter(state_);
}

void HeaderPanel::enter(State state) {
    state_ = state;
    controls_.fileHeader.setVisible(offered_);
    controls_.cancel.setVisible(state == State::Entering || state == State::Ready);
    controls_.field.setVisible(state != State::Idle);
    controls_.startRename.setVisible(state == State::Ready);
}

}  // namespace ui
