#pragma once
// Splitting a path written with "/" into its directory and its file name;
// names compared without regard to the case of ASCII letters.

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

// `c` with an ASCII capital letter made small; every other byte as it is.
constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace core
