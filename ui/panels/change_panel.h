#pragma once
// The change-filename panel: a click on a file opens it with the file's
// path, leaving the new-name field with a name offers CONFIRM, and CONFIRM
// or CANCEL closes it. The panel keeps its step, shows the controls of that
// step and takes the file through the single-file rename; the window loads
// the preview and writes the status line.

#include <QObject>
#include <string>

#include "core/directory_listing.h"
#include "core/shared_state.h"
#include "core/single_rename.h"

namespace ui {

class EntryField;
class PushButton;
class ReadOnlyField;

class ChangePanel : public QObject {
public:
    enum class State {
        Closed,
        Editing,      // the file's path, the new-name field and CANCEL
        Confirmable,  // and CONFIRM
    };

    struct Controls {
        QWidget& panel;
        ReadOnlyField& path;
        EntryField& nameField;
        PushButton& confirm;
    };

    // The chosen file and its new name are kept in `shared`.
    ChangePanel(Controls controls, core::SharedState& shared, QObject* parent);

    State state() const { return state_; }
    // The file chosen (its full path), the extension a new name without one
    // gets, and the name it is to get: what CONFIRM renames.
    const std::string& chosenFile() const { return shared_.SelectedFile; }
    const std::string& oldExtension() const { return shared_.OldExt; }
    const std::string& newName() const { return shared_.NewName; }
    // Whether the new name has been asked for since the file was chosen: a
    // picture's stand-in asks for it before the picture is in.
    bool askedForNewName() const { return askedForNewName_; }
    // Whether the panel is open on the file at `fullPath`.
    bool showing(const std::string& fullPath) const;

    // A click on a file (`fullPath`, empty when none is selected): the panel
    // opens on it and starts over (Editing), though a CONFIRM already
    // offered stays. Returns whether a file was chosen.
    bool choose(std::string fullPath);
    // The new-name field gets the file's path and the focus.
    void askForNewName();
    // Leaving the new-name field: the name is judged (its dialogs through
    // `dialog`); any name but an empty one offers CONFIRM.
    core::NameOutcome commitName(core::MessageDialog& dialog);
    // The file has been renamed (CONFIRM): the panel closes and forgets it.
    void renamed();
    // CANCEL: the panel closes and drops the rename.
    void cancel();

private:
    void enter(State state);

    Controls controls_;
    core::SharedState& shared_;
    State state_ = State::Closed;
    bool confirmOffered_ = false;
    bool askedForNewName_ = false;
};

}  // namespace ui
