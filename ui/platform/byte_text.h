#pragma once
// File names are byte strings: the directory hands them over as stored, and
// they must go back to the core unchanged. The window shows them as text and
// lets the user edit them. These two functions are the only crossing between
// the two worlds.

#include <QString>
#include <string>
#include <string_view>

namespace ui {

// The bytes as readable text: valid UTF-8 decoded, every byte that is not
// part of a valid UTF-8 sequence shown as one replacement character U+FFFD.
QString DisplayText(std::string_view bytes);

// The bytes of a field's text after the user edited it, when the field was
// last filled by the program with `shown` (shown as DisplayText(shown)).
// The parts of the text the user left untouched at its start and end keep
// their exact original bytes, so a name that is not valid UTF-8 survives
// editing; what lies between is typed text, taken as UTF-8.
std::string EditedBytes(const QString& text, std::string_view shown);

}  // namespace ui
