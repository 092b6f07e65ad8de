#pragma once
// The fixture of the end-to-end tests that work on files: every test runs the
// built program afresh in a directory of pictures of its own, on an X server
// with openbox that serves the whole suite.

#include <gtest/gtest.h>

#include <QColor>
#include <QSize>
#include <memory>
#include <set>
#include <string>

#include "testing/e2e_support/program.h"

namespace e2e {

using Names = std::set<std::string>;

// The names of the entries of `directory`.
Names FilesIn(const std::string& directory);
// A picture of one colour, so that the preview can be told on screen.
void WriteJpeg(const std::string& path, QSize size, QColor colour);

class ProgramInPictures : public testing::Test {
protected:
    static constexpr QSize kScreen{1024, 768};

    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override;
    void TearDown() override;

    std::string pathOf(const std::string& name) const { return pictures_ + "/" + name; }
    // Starts the program in the directory of pictures.
    RunningProgram& start();

    Names filesOnDisk() const;
    // Renames take their time with a real window in between; polls for them.
    Names waitForFiles(const Names& expected) const;

    static std::unique_ptr<XServer> server_;
    std::string pictures_;
    std::string logFile_;
    std::unique_ptr<RunningProgram> program_;
};

}  // namespace e2e
