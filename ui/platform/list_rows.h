#pragma once
// The rows of the directory and file lists: one line each, of one height,
// so that a list of 100,000 entries lays out at once.

namespace ui {

inline constexpr int kListRowHeight = 16;

}  // namespace ui
