#pragma once
// Splitting a path written with "/" into its directory and its file name,
// and joining them again; names compared without regard to the case of ASCII
// letters.

#include <algorithm>
#include <string>
#include <string_view>

namespace core {

// What follows the last "/" of `path`; the whole path when it has none.
inline std::string_view FileNamePart(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The directory that holds `path`, as written: "." for a bare name, "/" for
// a name at the root.
inline std::string DirectoryPart(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    while (slash > 0 && path[slash - 1] == '/') --slash;
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

// `name` in `directory`: one "/" between them, none added where the directory
// ends with one (the root), and the bare name in ".", so that joining undoes
// DirectoryPart.
inline std::string JoinPath(std::string_view directory, std::string_view name) {
    if (directory == ".") return std::string(name);
    std::string path(directory);
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

// `c` with an ASCII capital letter made small; every other byte as it is.
constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `a` and `b` are the same but for the case of ASCII letters.
inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

}  // namespace core
