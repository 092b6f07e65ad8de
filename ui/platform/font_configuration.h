#pragma once
// Reading the desktop's font configuration (fontconfig's files and caches) is
// the longest single step of the start-up, and it needs no display. Read on
// a thread of its own while the application connects to the display, it is
// ready, or nearly, when the window sets up its first font.

#include <future>

namespace ui {

// Starts the reading. Wait on the result before the first font is set up, so
// that the two do not read it at once. Where no thread can be started, the
// result is empty and the reading is left to Qt, as it would be anyway.
std::future<void> ReadFontConfigurationAhead();

}  // namespace ui
