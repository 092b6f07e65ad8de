#include "ui/panels/change_panel.h"

#include "ui/panels/panel_focus.h"
#include "ui/platform/entry_field.h"
#include "ui/platform/push_button.h"

namespace ui {

ChangePanel::ChangePanel(Controls controls, core::SharedState& shared, QObject* parent)
    : QObject(parent), controls_(controls), shared_(shared) {
    setObjectName("ChangePanel");
    enter(State::Closed);
}

bool ChangePanel::showing(const std::string& fullPath) const {
    return state_ != State::Closed && fullPath == shared_.SelectedFile;
}

bool ChangePanel::choose(std::string fullPath) {
    shared_.SelectedFile = std::move(fullPath);
    askedForNewName_ = false;
    enter(State::Editing);
    controls_.path.setBytes(shared_.SelectedFile);
    if (shared_.SelectedFile.empty()) return false;
    core::BeginRename(shared_, std::string(shared_.SelectedFile));
    return true;
}

void ChangePanel::askForNewName() {
    askedForNewName_ = true;
    controls_.nameField.setBytes(shared_.NewName);
    controls_.nameField.setFocus();
}

core::NameOutcome ChangePanel::commitName(core::MessageDialog& dialog) {
    const core::NameOutcome outcome = core::NormalizeNewName(shared_, dialog, controls_.nameField.bytes());
    // Leaves before enter(), so an empty name changes neither the step nor whether CONFIRM shows.
    if (outcome == core::NameOutcome::NameEmpty) return outcome;
    if (outcome == core::NameOutcome::ExtensionAppended) controls_.nameField.setBytes(shared_.NewName);
    if (state_ != State::Closed) enter(State::Confirmable);
    FocusWithinPanel(controls_.confirm);
    return outcome;
}

void ChangePanel::renamed() { cancel(); }

void ChangePanel::cancel() {
    enter(State::Closed);
    core::CancelRename(shared_);
}

void ChangePanel::enter(State state) {
    state_ = state;
    // Editing keeps the flag: Confirmable sets it, choosing a second file leaves it true, and
    // Closed clears it.
    if (state != State::Editing) confirmOffered_ = state == State::Confirmable;
    controls_.panel.setVisible(state != State::Closed);
    controls_.confirm.setVisible(confirmOffered_);
}

}  // namespace ui
