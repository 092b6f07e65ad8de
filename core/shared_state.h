#pragma once
// The values the window's handlers hand to each other. One instance lives
// for the whole run; every field starts empty.

#include <string>

namespace core {

struct SharedState {
    std::string Header;        // committed header text
    std::string FindWord;      // word to find in every name
    std::string ReplaceWord;   // its replacement
    std::string SelectedFile;  // full path of the clicked file
    std::string OldExt;        // extension of SelectedFile
    std::string NewName;       // name the selected file is to get
    std::string NewExt;        // extension of the typed name
};

}  // namespace core
