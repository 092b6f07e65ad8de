// The handlers of the three working panels: choosing the directory, adding a
// header to every file, amending a word in every file name, and renaming
// one file.

#include <QKeyEvent>

#include "core/batch_rename.h"
#include "core/single_rename.h"
#include "ui/form.h"
#include "ui/panels/amend_panel.h"
#include "ui/panels/change_panel.h"
#include "ui/panels/header_panel.h"
#include "ui/platform/byte_text.h"
#include "ui/platform/directory_list.h"
#include "ui/platform/drive_chooser.h"
#include "ui/platform/entry_field.h"
#include "ui/platform/file_list.h"
#include "ui/platform/image_box.h"
#include "ui/platform/status_line.h"
#include "ui/platform/texts.h"
#include "ui/preview/loader.h"

namespace ui {
// The next control after `from`, forward or back, that Tab would go to
// among the controls `within` shows, or null.
QWidget* TFormTFHRNFMENU::TabStopAfter(QWidget& from, const QWidget& within, bool forward) {
    const auto step = [forward](QWidget* w) { return forward ? w->nextInFocusChain() : w->previousInFocusChain(); };
    for (QWidget* next = step(&from); next != &from; next = step(next)) {
        if ((next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && next->isEnabled() && within.isAncestorOf(next) &&
            next->isVisibleTo(&within))
            return next;
    }
    return nullptr;
}

// ---- Directory selection --------------------------------------------------

void TFormTFHRNFMENU::DriveComboBox1Change() {
    const int drive = controls_.DriveComboBox1->drive();
    if (drive < 0) return;
    const auto volume = static_cast<std::size_t>(drive);
    if (folder().drive() == volume) return;  // the same volume again is no change
    controller_.open(folder().driveDirectory(volume), Opening::Drive);
}

// Opening a directory is all or nothing: one that cannot be entered or read
// is reported, and the window stays on the folder it had. It is read off
// the window's thread (folderOpened).
void TFormTFHRNFMENU::DirectoryListBox1Change(const std::string& directory) {
    controller_.open(directory, Opening::Directory);
}

void TFormTFHRNFMENU::startDirectoryRead() {
    controls_.DirectoryListBox1->showFolder();
    controls_.DriveComboBox1->showFolder();
    offerBatchesOnlyIfListed();
}

void TFormTFHRNFMENU::folderOpened(const std::string& directory, core::Result opened, Opening opening) {
    controls_.DirectoryListBox1->showFolder();
    controls_.DriveComboBox1->showFolder();
    showFolderFields();
    if (opened.ok()) {
        applyGuard();
    } else {
        offerBatchesOnlyIfListed();
        reportUnreadableDirectory(directory, opened);
    }
    if (opening == Opening::Drive) setStatus(texts::kChooseDirectory);
}

// A read stopped leaves the folder as it was: the start directory, never
// read, offers no batch.
void TFormTFHRNFMENU::readStopped() {
    controls_.DriveComboBox1->showFolder();
    offerBatchesOnlyIfListed();
    setStatus(texts::kReadStopped);
}

// The directory and count fields of the header panel.
void TFormTFHRNFMENU::showFolderFields() {
    controls_.Edit1->setBytes(folder().directory());
    controls_.Edit2->setText(QString::number(folder().count()));
}

// Renaming a whole directory of program files by group would break them.
void TFormTFHRNFMENU::applyGuard() {
    hidePreview();
    const bool programFiles = folder().holdsProgramFiles();
    setStatus(programFiles ? texts::kProgramFiles : texts::kPressFileHeader);
    header_->offer(!programFiles);
    amend_->offer(!programFiles);
}

// A batch works on the names the file list shows; when they could not be
// read, no batch is offered until a directory has been read.
void TFormTFHRNFMENU::offerBatchesOnlyIfListed() {
    if (folder().listed()) return;
    header_->offer(false);
    amend_->offer(false);
}

void TFormTFHRNFMENU::reportUnreadableDirectory(std::string_view directory, core::Result failure) {
    showErrorReport(texts::CannotBeOpened(directory, failure.error()));
}

// After an operation that renamed listed files: a listing that could not be
// re-read is reported, and withdraws the batches.
void TFormTFHRNFMENU::checkReread(const core::RenameReport& report) {
    if (report.relisted()) return;
    offerBatchesOnlyIfListed();
    reportUnreadableDirectory(folder().directory(), report.reread);
}

// ---- Header panel ---------------------------------------------------------

void TFormTFHRNFMENU::ButtonFILEHEADERClick() {
    hidePreview();
    header_->open();
    setStatus(texts::kEnterHeader);
}

bool TFormTFHRNFMENU::MaskEdit1KeyPress(EntryField& sender, QKeyEvent& key) {
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
    // Enter commits the field the way leaving it does: the focus moves on,
    // and the field's exit handler runs.
    if (QWidget* next = TabStopAfter(sender, *this, true)) next->setFocus(Qt::TabFocusReason);
    return true;
}

void TFormTFHRNFMENU::MaskEdit1Exit() { setStatus(header_->commit() ? texts::kPressStartRename : texts::kEmptyHeader); }

void TFormTFHRNFMENU::ButtonSTARTRENAMEClick() {
    header_->start();
    controller_.addHeader(header_->header());
}

void TFormTFHRNFMENU::headerRenamed(const core::RenameReport& report) {
    header_->close();
    checkReread(report);
    setStatus(report.ranThrough() ? texts::kHeaderDone : texts::kHeaderStopped);
}

void TFormTFHRNFMENU::ButtonCANCELHEADERClick() {
    header_->close();
    setStatus(QString());
}

// ---- Amend panel ----------------------------------------------------------

void TFormTFHRNFMENU::ButtonAMENDHEADERClick() {
    hidePreview();
    amend_->open(folder().directory(), folder().count());
}

void TFormTFHRNFMENU::MaskEdit3Exit() {
    const std::string& word = amend_->commitFindWord();
    if (word.empty()) {
        setStatus(texts::kEmptyWord);
        return;
    }
    if (core::FindWordMissing(folder().listing(), word)) {
        showMessage(texts::kWordMissing);
        return;
    }
    setStatus(texts::kEnterNewWord);
    amend_->wordFound();
}

void TFormTFHRNFMENU::MaskEdit4Exit() {
    amend_->commitReplacement();
    setStatus(texts::kPressStartOperation);
}

void TFormTFHRNFMENU::ButtonSTARTAMENDHEADClick() {
    amend_->start();
    controller_.replaceWord(amend_->findWord(), amend_->replaceWord());
}

void TFormTFHRNFMENU::wordReplaced(const core::RenameReport& report) {
    hidePreview();
    amend_->finish();
    // The folder as the run left it, as a directory change shows it: the
    // directory and count fields refilled, the guard deciding on the two
    // batch buttons again; a directory that has become unreadable is
    // reported once. Renaming files changed no sub-directory: the directory
    // list stays as it is.
    showFolderFields();
    if (report.relisted())
        applyGuard();
    else
        checkReread(report);
    if (folder().listed()) amend_->offer(true);
    setStatus(report.ranThrough() ? texts::kReplaceDone : texts::kReplaceStopped);
}

void TFormTFHRNFMENU::ButtonCANCELAMENDHEADClick() {
    hidePreview();
    amend_->cancel();
    setStatus(QString());
}

// ---- Change-filename panel ------------------------------------------------

void TFormTFHRNFMENU::FileListBox1Click() {
    hidePreview();
    if (!change_->choose(controls_.FileListBox1->selectedPath())) {
        setStatus(texts::kNoFileChosen);
        return;
    }
    // A picture is loaded off the window's thread, and the click goes on in
    // ShowStandIn or ShowPreview once it is there.
    const std::string& file = change_->chosenFile();
    if (preview::FormatOf(file)) {
        controller_.previews().request(file);
        return;
    }
    askForNewName();
}

void TFormTFHRNFMENU::askForNewName() {
    setStatus(texts::kEnterNewName);
    change_->askForNewName();
}

// The photo's thumbnail stands in for the picture of the chosen file while
// the picture is read, and the click goes on. The loader delivers only for
// the file chosen last in the open change panel: every other way out of the
// panel cancels the preview (cancelPreview).
void TFormTFHRNFMENU::ShowStandIn(QImage picture) {
    showPicture(std::move(picture));
    askForNewName();
}

// The picture of the chosen file has been loaded. It is shown in place of
// its stand-in if one is shown; the click goes on here unless the stand-in
// already took it on (the panel asked for the new name). A picture that
// cannot be shown takes its stand-in away and ends the click here with the
// error report; the panel stays open with the path shown.
void TFormTFHRNFMENU::ShowPreview(const preview::Picture& outcome) {
    if (!outcome.ok()) controls_.Image3->hide();
    showPicture(preview::PictureOrRaise(outcome));
    if (!change_->askedForNewName()) askForNewName();
}

void TFormTFHRNFMENU::showPicture(QImage picture) {
    controls_.Image3->resize(picture.size());  // already fitted to the preview box
    controls_.Image3->setImage(std::move(picture));
    controls_.Image3->show();
}

void TFormTFHRNFMENU::hidePreview() {
    controls_.Image3->hide();
    cancelPreview();
}

// A preview still being loaded is no longer wanted: it is never shown.
void TFormTFHRNFMENU::cancelPreview() { controller_.previews().cancel(); }

void TFormTFHRNFMENU::MaskEdit2Exit() {
    switch (change_->commitName(messages_)) {
        case core::NameOutcome::ExtensionAppended:
            setStatus(texts::kPressConfirm);
            break;
        case core::NameOutcome::ExtensionChanged:
            setStatus(texts::kNewExtension);
            break;
        case core::NameOutcome::NameEmpty:
        case core::NameOutcome::ExtensionKept:
            break;
    }
}

// The rename runs off the window's thread on the file and name the panel
// holds; the panel closes once it is done.
void TFormTFHRNFMENU::ButtonCONFIRMCHANGEClick() { controller_.renameFile(change_->chosenFile(), change_->newName()); }

void TFormTFHRNFMENU::fileRenamed(const core::RenameReport& report) {
    change_->renamed();
    cancelPreview();
    checkReread(report);
    // A name that may not have reached the volume is no rename done.
    setStatus(report.allWritten() ? texts::kRenameDone : texts::kRenameFailed);
}

void TFormTFHRNFMENU::ButtonCANCELCHANGEClick() {
    change_->cancel();
    cancelPreview();
    setStatus(QString());
}

}  // namespace ui
