#pragma once
// Every text the window itself gives the user to read: the status line's
// texts, the progress of long work, and the window's own reports. The core
// makes its messages (a file that cannot be renamed, a name adjusted), the
// preview its one report; the window makes all the rest here, and the tests
// take them from here.

#include <QString>
#include <chrono>
#include <cstddef>
#include <string_view>

namespace ui::texts {

// The application title: the caption of every message and error report, and
// the window's caption with the version after it.
inline constexpr std::string_view kTitle = "Ardeno Tabrin";

// The status line.
inline constexpr std::string_view kOpening = "Please choose the drive and directory first.";
inline constexpr std::string_view kChooseDirectory = "Please choose directory";
inline constexpr std::string_view kProgramFiles =
    "There are exe or com files in this directory and not suitable for renaming by group.";
inline constexpr std::string_view kPressFileHeader = "Press the FILE HEADER for adding to all files.";
inline constexpr std::string_view kEnterHeader = "Please enter the Header";
inline constexpr std::string_view kPressStartRename = "Press START RENAME to start renaming";
inline constexpr std::string_view kEmptyHeader = "Empty header will have no renaming process";
inline constexpr std::string_view kHeaderDone = "Adding file header done";
inline constexpr std::string_view kHeaderStopped = "Adding file header stopped";
inline constexpr std::string_view kEmptyWord = "Empty word will not be operated";
inline constexpr std::string_view kEnterNewWord = "Please enter the new word to replace";
inline constexpr std::string_view kPressStartOperation = "Press START RENAME to start operation";
inline constexpr std::string_view kReplaceDone = "Replacing word for filename done";
inline constexpr std::string_view kReplaceStopped = "Replacing word for filename stopped";
inline constexpr std::string_view kNoFileChosen = "Empty new file name will have no operation";
inline constexpr std::string_view kEnterNewName =
    "Enter new file name without extension, you have to avoid characters not applicable with Windows.";
inline constexpr std::string_view kPressConfirm = "Press CONFIRM to rename";
inline constexpr std::string_view kNewExtension = "Press CANCEL to drop or CONFIRM at your risk";
inline constexpr std::string_view kRenameDone = "Rename file done";
inline constexpr std::string_view kRenameFailed = "Rename file failed";
// Esc stopped the read of a directory: the window stays where it was.
inline constexpr std::string_view kReadStopped = "Opening the directory stopped";

// The window's messages.
inline constexpr std::string_view kWordMissing = "The word cannot be found in one or more file names of this directory";

// The error report of a handler's failure that carries no text of its own.
inline constexpr std::string_view kUnknownError = "Unknown error";

// A status line text as the line shows it.
QString Status(std::string_view text);

// "Renaming 1,200 of 20,000 ...": thousands grouped with ",", whatever the
// locale.
QString Renaming(std::size_t done, std::size_t total);

// "Reading the directory ... 3 s": a directory read that lasts, with the
// seconds it has taken so far.
QString Reading(std::chrono::seconds taken);

// The error report for a directory that cannot be opened or read again:
// "Directory <path> cannot be opened: <the system's reason>".
QString CannotBeOpened(std::string_view directory, int error);

}  // namespace ui::texts
