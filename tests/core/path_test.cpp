// Paths split into directory and name, and joined again.

#include "core/path.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(JoinPath, AddsOneSeparatorNoneAtTheRootAndNoneToTheCurrentDirectory) {
    EXPECT_EQ(JoinPath("/home/anna", "a.jpg"), "/home/anna/a.jpg");
    EXPECT_EQ(JoinPath("/", "a.jpg"), "/a.jpg");
    EXPECT_EQ(JoinPath(".", "a.jpg"), "a.jpg");
}

TEST(JoinPath, UndoesTheSplit) {
    for (const std::string path : {"/a.jpg", "/home/anna/a.jpg", "a.jpg", "sub/a.jpg"}) {
        EXPECT_EQ(JoinPath(DirectoryPart(path), FileNamePart(path)), path) << path;
    }
}

}  // namespace
}  // namespace core
