/*
 * Gives each test its own picture directory and log, runs the program on a shared X server and
 * polls the directory for renames. start() dereferences that server, so SetUp must have got past
 * its skip first.
 */
#include "tests/e2e/pictures_fixture.h"

#include <QImage>
#include <chrono>
#include <filesystem>
#include <iostream>

namespace e2e {

using namespace std::chrono_literals;

Names FilesIn(const std::string& directory) {
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

void WriteJpeg(const std::string& path, QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    // A failed ASSERT leaves only this function, so callers need ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG")) << "cannot write " << path;
}

std::unique_ptr<XServer> ProgramInPictures::server_;

void ProgramInPictures::SetUp() {
    if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the program on";
    // TearDownTestSuite resets the pointer, so the next suite makes a server anew.
    if (!server_)
        server_ = std::make_unique<XServer>(kScreen, XServer::WindowManager::Openbox, test::FreshDirectory("x-server"));
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    pictures_ = test::FreshDirectory(name + "-pictures");
    logFile_ = test::FreshDirectory(name + "-logs") + "/program.log";
}

void ProgramInPictures::TearDown() {
    // program_ is null when the test ended before start().
    if (HasFailure() && program_) std::cerr << "program output:\n" << LogTail(program_->logFile());
    program_.reset();
}

RunningProgram& ProgramInPictures::start() {
    program_ = std::make_unique<RunningProgram>(*server_, PROGRAM_PATH, pictures_, logFile_);
    return *program_;
}

Names ProgramInPictures::filesOnDisk() const { return FilesIn(pictures_); }

Names ProgramInPictures::waitForFiles(const Names& expected) const {
    // A timeout is not reported here: the listing is returned as it stands, and the caller's
    // comparison shows the difference.
    WaitUntil([&] { return filesOnDisk() == expected; }, 10s);
    return filesOnDisk();
}

}  // namespace e2e
