// Every text the window gives the user to read, written out here once in
// the words it must use: the status lines, the dialogs and error reports, the
// captions of the window and its controls, the note and the application
// title. The other tests take the texts from where the program keeps them.

#include <QPlainTextEdit>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/directory_listing.h"
#include "core/file_system.h"
#include "core/message_dialog.h"
#include "core/rename_file.h"
#include "core/shared_state.h"
#include "core/single_rename.h"
#include "tests/ui/form_fixture.h"
#include "ui/platform/window_dialogs.h"
#include "ui/preview/preview.h"

namespace test {
namespace {

using namespace std::chrono_literals;

// A text as the window shows it, and the words it must read.
struct Words {
    std::string where;
    QString shown;
    const char* words;
};

QString Shown(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

class Recorder final : public core::MessageDialog {
public:
    void show(std::string_view text) override { texts.emplace_back(text); }
    std::string joined() const {
        std::string all;
        for (const std::string& text : texts) all += (all.empty() ? "" : "|") + text;
        return all;
    }
    std::vector<std::string> texts;
};

// The dialogs the core shows, one after the other, while it adjusts and
// judges a name typed for IMG_0001.JPG.
QString NameDialogs(const std::string& typed) {
    core::SharedState state;
    core::BeginRename(state, "/pics/IMG_0001.JPG");
    Recorder dialogs;
    core::NormalizeNewName(state, dialogs, typed);
    return Shown(dialogs.joined());
}

std::vector<Words> StatusLines() {
    return {
        {"activation", texts::Status(texts::kOpening), "Please choose the drive and directory first."},
        {"drive chosen", texts::Status(texts::kChooseDirectory), "Please choose directory"},
        {"guard", texts::Status(texts::kProgramFiles),
         "There are exe or com files in this directory and not suitable for renaming by group."},
        {"directory opened", texts::Status(texts::kPressFileHeader), "Press the FILE HEADER for adding to all files."},
        {"FILE HEADER", texts::Status(texts::kEnterHeader), "Please enter the Header"},
        {"header committed", texts::Status(texts::kPressStartRename), "Press START RENAME to start renaming"},
        {"empty header", texts::Status(texts::kEmptyHeader), "Empty header will have no renaming process"},
        {"header run", texts::Status(texts::kHeaderDone), "Adding file header done"},
        {"empty find word", texts::Status(texts::kEmptyWord), "Empty word will not be operated"},
        {"find word in every name", texts::Status(texts::kEnterNewWord), "Please enter the new word to replace"},
        {"replacement committed", texts::Status(texts::kPressStartOperation), "Press START RENAME to start operation"},
        {"replacement run", texts::Status(texts::kReplaceDone), "Replacing word for filename done"},
        {"no file chosen", texts::Status(texts::kNoFileChosen), "Empty new file name will have no operation"},
        {"file chosen", texts::Status(texts::kEnterNewName),
         "Enter new file name without extension, you have to avoid characters not applicable with Windows."},
        {"extension added", texts::Status(texts::kPressConfirm), "Press CONFIRM to rename"},
        {"extension changed", texts::Status(texts::kNewExtension), "Press CANCEL to drop or CONFIRM at your risk"},
        {"single rename", texts::Status(texts::kRenameDone), "Rename file done"},
        // A batch stopped before its end by a cause every remaining file
        // shares (a full, read-only or pulled card, a directory gone), by
        // Esc or END, or whose new names could not be written to the volume
        // or listed again.
        {"header run stopped", texts::Status(texts::kHeaderStopped), "Adding file header stopped"},
        {"replacement run stopped", texts::Status(texts::kReplaceStopped), "Replacing word for filename stopped"},
        // A single rename that failed, or whose new name could not be
        // written to the volume: a failure is never told as done.
        {"single rename failed", texts::Status(texts::kRenameFailed), "Rename file failed"},
        // Esc stopped the read of a directory; the window stays where it was.
        {"directory read stopped", texts::Status(texts::kReadStopped), "Opening the directory stopped"},
        // A directory read that lasts, with the seconds it has taken, and the
        // progress of a long batch.
        {"directory read lasting", texts::Reading(3s), "Reading the directory ... 3 s"},
        {"batch in progress", texts::Renaming(1200, 20000), "Renaming 1,200 of 20,000 ..."},
    };
}

// The core's longer words for a file it left under another name, or lost,
// are held by the core's own tests.
std::vector<Words> Dialogs() {
    const core::RenameAnswer failed{.result = core::Result(EIO)};
    return {
        {"file of a batch not renamed", Shown(core::CannotBeRenamed("IMG_0001.JPG", failed)),
         "IMG_0001.JPG cannot be renamed"},
        {"word missing", texts::Status(texts::kWordMissing),
         "The word cannot be found in one or more file names of this directory"},
        {"single rename failed", Shown(core::ErrorRenamingFile(failed)), "Error renaming file!"},
        {"trailing dot, then space", NameDialogs("beach ."),
         "New file name with a dot at the end will be adjusted automatically.|"
         "New file name with space at the end will be adjusted automatically."},
        {"new extension", NameDialogs("beach.png"),
         "Please note that you have entered a new extension, the file may not be read properly"},
        {"picture not shown", QString::fromLatin1(preview::kImageCannotBeShown), "Image cannot be shown"},
        {"picture not shown, as reported", ui::ErrorReportText(QString::fromLatin1(preview::kImageCannotBeShown)),
         "Image cannot be shown."},
        // The new names of a run could not be flushed to the volume.
        {"names not written", Shown(core::kNamesNotWritten), "The new file names could not be written to the disk"},
        // A directory that cannot be entered or read, with the system's
        // reason.
        {"directory not opened", texts::CannotBeOpened("/media/card/DCIM", EIO),
         "Directory /media/card/DCIM cannot be opened: Input/output error"},
        // A handler's failure that carries no text of its own.
        {"failure without a text", texts::Status(texts::kUnknownError), "Unknown error"},
    };
}

// The captions of the window's labels, buttons and panels.
const std::pair<const char*, const char*> kCaptions[] = {
    {"Label10", "CHOOSE DRIVE"},
    {"Label11", "CHOOSE DIRECTORY"},
    {"Label12", "CHOOSE A FILE TO RENAME"},
    {"Label13", "FOR CHANGING PART OF HEADER OF FILES"},
    {"Label15", "NOTE"},
    {"ButtonEXIT", "END"},
    {"GroupBox1", "Add file header to all files in the directory"},
    {"Label2", "Directory"},
    {"Label3", "File count"},
    {"Label1", "File Name Header"},
    {"ButtonFILEHEADER", "FILE HEADER"},
    {"ButtonSTARTRENAME", "START RENAME"},
    {"ButtonCANCELHEADER", "CANCEL"},
    {"GroupBox2", "Change filename"},
    {"Label4", "Original Filename with Drive and Directory"},
    {"Label6", "New File Name (Drive, Directory not needed)"},
    {"ButtonCONFIRMCHANGE", "CONFIRM"},
    {"ButtonCANCELCHANGE", "CANCEL"},
    {"ButtonAMENDHEADER", "AMEND HEADER"},
    {"GroupBox3", "Amend file header to all files in chosen directory"},
    {"Label5", "Directory"},
    {"Label7", "File count"},
    {"Label8", "REPLACE BY "},
    {"Label9", "FIND WORD"},
    {"ButtonSTARTAMENDHEAD", "START RENAME"},
    {"ButtonCANCELAMENDHEAD", "CANCEL"},
    {"GroupBox4", "Ardeno Tabrin Note"},
    {"Label14", "EXTRACT FROM WINDOWS HELP INFO ABOUT FILENAME"},
    {"ButtonCLOSEHELP", "CLOSE"},
};

// The note, line by line.
const char* const kNoteLines[] = {
    " Using Tabrin",
    "",
    " The digital camera will repeat the file names. Users have difficult to handle after certain period.",
    " This program is designed for renaming image files of a directory. Of course, you can use this program to work "
    "with other files too.",
    "",
    " To have a better management, copy the image files to a new folder. We suggest using the date.",
    " With this program, choose the Drive and Directory, press FILE HEADER and enter any header you prefer. Again, we "
    "suggest ",
    "using the date.",
    "",
    " If you want to change the header or part of the name files in the directory, then click AMEND HEADER to "
    "proceed.",
    "",
    " If you want to change the name of a single file, then click on the file in the list. Display will be arranged "
    "for BMP and JPG.",
    "",
    " Remember to watch the indication in the Status Bar at the bottom.",
    "",
    // The program's own contact address.
    " Email to ardeno.tabrin@example.com for enquiry.",
};

TEST_F(FormTest, EveryTextOfTheWindowReadsInItsOwnWords) {
    makeFiles(volumeA() + "/pics", {});
    openForm(volumeA() + "/pics");

    std::vector<Words> all = StatusLines();
    for (Words& dialog : Dialogs()) all.push_back(std::move(dialog));
    for (const auto& [name, words] : kCaptions)
        all.push_back({std::string("caption of ") + name, caption(name), words});
    const QStringList note = control<QPlainTextEdit>("Memo1")->toPlainText().split('\n');
    for (std::size_t line = 0; line < std::size(kNoteLines); ++line)
        all.push_back(
            {"note line " + std::to_string(line + 1), note.value(static_cast<qsizetype>(line)), kNoteLines[line]});
    all.push_back({"application title", texts::Status(texts::kTitle), "Ardeno Tabrin"});
    all.push_back({"window caption", form().windowTitle(), "Ardeno Tabrin 1.1"});

    for (const Words& text : all) EXPECT_EQ(text.shown, QString::fromUtf8(text.words)) << text.where;
    EXPECT_EQ(note.size(), std::ssize(kNoteLines)) << "the note has no more lines";
}

}  // namespace
}  // namespace test
