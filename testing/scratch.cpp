/*
 * Makes the directories that tests work in, below one temporary root: one reuses a fixed name
 * after emptying it, the other lets the system pick an unused name.
 */
#include "testing/scratch.h"

#include <cstdlib>
#include <system_error>

namespace test {

std::filesystem::path TemporaryRoot() {
    const char* root = std::getenv("TEST_TMPDIR");
    return root != nullptr && *root != '\0' ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
}

std::string FreshDirectory(const std::string& name) {
    const std::filesystem::path directory = TemporaryRoot() / name;
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return std::filesystem::canonical(directory).string();
}

std::string UniqueDirectory(const std::filesystem::path& parent, std::string_view prefix) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    std::string pattern = (parent / prefix).string() + "-XXXXXX";
    // mkdtemp writes the name it chose over the X's in `pattern`, so `pattern` is the real path
    // afterwards, and still serves if resolving links fails.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    const std::filesystem::path resolved = std::filesystem::canonical(pattern, error);
    return error ? pattern : resolved.string();
}

}  // namespace test
