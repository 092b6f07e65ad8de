#pragma once
// Scratch directories for the tests and benchmarks, never in the source or
// build tree: each test and each benchmark run works in one of its own.

#include <filesystem>
#include <string>
#include <string_view>

namespace test {

// The tests' temporary directory: TEST_TMPDIR, else the system's.
std::filesystem::path TemporaryRoot();

// A fresh, empty directory `name` below TemporaryRoot(), made with its
// parents (whatever an earlier run left there is removed first); its path
// with links resolved, as the program shows a directory.
std::string FreshDirectory(const std::string& name);

// A new directory "<parent>/<prefix>-XXXXXX" that nothing else uses, its path
// with links resolved; empty when it cannot be made (errno tells why).
std::string UniqueDirectory(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace test
