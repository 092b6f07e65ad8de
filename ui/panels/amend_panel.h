#pragma once
// The amend panel: AMEND HEADER opens it over the header panel, a word that
// every name contains offers the replacement field, leaving that field
// offers START RENAME, and the run or CANCEL closes the panel. The panel
// keeps its step and shows the controls of that step; the window tests
// the word against the listing, runs the batch and writes the status line.

#include <QObject>
#include <string>
#include <string_view>

#include "core/shared_state.h"

namespace ui {

class EntryField;
class PushButton;
class ReadOnlyField;

class AmendPanel : public QObject {
public:
    enum class State {
        Closed,     // the panel hidden, AMEND HEADER offered
        Finding,    // the find-word field and CANCEL
        Replacing,  // and the replacement field
        Ready,      // and START RENAME
        Running,    // as Ready, until the batch has ended
    };

    struct Controls {
        PushButton& amendHeader;
        QWidget& panel;
        ReadOnlyField& directory;
        ReadOnlyField& count;
        EntryField& findField;
        EntryField& replaceField;
        PushButton& startRename;
    };

    // The two words are kept in `shared`, where the run takes them from.
    AmendPanel(Controls controls, core::SharedState& shared, QObject* parent);

    State state() const { return state_; }
    const std::string& findWord() const { return shared_.FindWord; }
    const std::string& replaceWord() const { return shared_.ReplaceWord; }

    // AMEND HEADER: the panel shows the folder and its count, and the
    // find-word field, with the text it had the last time, takes the focus.
    void open(std::string_view directory, std::size_t count);
    // Leaving the find-word field stores its text as the word to find.
    const std::string& commitFindWord();
    // The word is in every name: the replacement field is offered and takes
    // the focus. A panel further on stays where it is.
    void wordFound();
    // Leaving the replacement field stores its text (an empty one deletes
    // the word) and offers START RENAME.
    void commitReplacement();
    void start();
    // The batch has ended: the panel closes, and whether AMEND HEADER shows
    // is left to the directory's guard.
    void finish();
    // CANCEL: the panel closes and forgets both words (the fields keep
    // their text); AMEND HEADER is offered again.
    void cancel();
    // The directory's guard decides whether AMEND HEADER shows.
    void offer(bool offered);

private:
    void enter(State state);
    bool open() const { return state_ != State::Closed; }

    Controls controls_;
    core::SharedState& shared_;
    State state_ = State::Closed;
    bool offered_ = true;
};

}  // namespace ui
