#pragma once
// Shell commands that the tests and benchmarks run on paths of their own.

#include <string>
#include <string_view>

namespace test {

// `text` as one word for /bin/sh, whatever it holds: in single quotes, a
// quote inside written as '\''.
inline std::string ShellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace test
