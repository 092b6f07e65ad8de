/*
 * Moves the amend panel from step to step. State_ is set through enter(), which works out from the
 * step and offered_ which controls show. The commit methods copy the fields' text into the shared
 * state, whatever the step.
 */
#include "ui/panels/amend_panel.h"

#include "ui/panels/panel_focus.h"
#include "ui/platform/entry_field.h"
#include "ui/platform/push_button.h"

namespace ui {

AmendPanel::AmendPanel(Controls controls, core::SharedState& shared, QObject* parent)
    : QObject(parent), controls_(controls), shared_(shared) {
    setObjectName("AmendPanel");
    enter(State::Closed);
}

void AmendPanel::open(std::string_view directory, std::size_t count) {
    offered_ = false;
    enter(State::Finding);
    controls_.directory.setBytes(directory);
    controls_.count.setText(QString::number(count));
    controls_.findField.setFocus();
}

const std::string& AmendPanel::commitFindWord() {
    shared_.FindWord = controls_.findField.bytes();
    return shared_.FindWord;
}

void AmendPanel::wordFound() {
    // A word found after the panel has closed must neither open it again nor move the focus.
    if (!open()) return;
    if (state_ == State::Finding) enter(State::Replacing);
    controls_.replaceField.setFocus();
}

void AmendPanel::commitReplacement() {
    shared_.ReplaceWord = controls_.replaceField.bytes();
    // The word is stored even when the panel is closed, but entering Ready then would show the
    // panel again.
    if (!open()) return;
    enter(State::Ready);
    FocusWithinPanel(controls_.startRename);
}

void AmendPanel::start() { enter(State::Running); }

// Leaves offered_ as it is: false since open(), unless offer() has set it meanwhile.
void AmendPanel::finish() { enter(State::Closed); }

void AmendPanel::cancel() {
    shared_.ReplaceWord.clear();
    shared_.FindWord.clear();
    offered_ = true;
    enter(State::Closed);
}

void AmendPanel::offer(bool offered) {
    offered_ = offered;
    // Entering the same step again only refreshes what shows.
    enter(state_);
}

void AmendPanel::enter(State state) {
    state_ = state;
    controls_.amendHeader.setVisible(offered_);
    controls_.panel.setVisible(state != State::Closed);
    controls_.replaceField.setVisible(state != State::Closed && state != State::Finding);
    controls_.startRename.setVisible(state == State::Ready || state == State::Running);
}

}  // namespace ui
