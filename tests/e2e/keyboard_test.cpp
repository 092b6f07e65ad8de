// The renaming workflows by the keyboard alone once a panel is open: Enter
// commits a field and Enter again presses the button the field's exit
// handler offers. The built program on a real X server with a window
// manager, driven by synthesized key presses; the files on disk tell.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "program.h"

namespace e2e {
namespace {

using Names = std::set<std::string>;

constexpr QSize kScreen{1024, 768};

// Every test runs the program afresh in a directory of pictures of its own;
// the X server and window manager serve the whole suite.
class Keyboard : public testing::Test {
protected:
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!XvfbAvailable()) GTEST_SKIP() << "Xvfb is not installed: no X server to run the program on";
        if (!server_)
            server_ = std::make_unique<XServer>(kScreen, XServer::WindowManager::Openbox,
                                                FreshTemporaryDirectory("keyboard-x-server"));
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        pictures_ = FreshTemporaryDirectory(name + "-pictures");
        logFile_ = FreshTemporaryDirectory(name + "-logs") + "/program.log";
    }

    void TearDown() override {
        if (HasFailure() && program_) std::cerr << "program output:\n" << LogTail(program_->logFile());
        program_.reset();
    }

    void writePictures(const Names& names) const {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        for (const std::string& name : names)
            ASSERT_TRUE(picture.save(QString::fromStdString(pictures_ + "/" + name), "JPG")) << name;
    }

    RunningProgram& start() {
        program_ = std::make_unique<RunningProgram>(*server_, PROGRAM_PATH, pictures_, logFile_);
        return *program_;
    }

    Names filesOnDisk() const {
        Names names;
        for (const auto& entry : std::filesystem::directory_iterator(pictures_))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Renames take their time with a real window in between; poll for them.
    Names waitForFiles(const Names& expected) const {
        WaitUntil([&] { return filesOnDisk() == expected; }, 10s);
        return filesOnDisk();
    }

    static std::unique_ptr<XServer> server_;
    std::string pictures_;
    std::string logFile_;
    std::unique_ptr<RunningProgram> program_;
};

std::unique_ptr<XServer> Keyboard::server_;

TEST_F(Keyboard, ChangePanelNameEnterEnterRenames) {
    ASSERT_NO_FATAL_FAILURE(writePictures({"IMG_0001.JPG", "IMG_0002.JPG"}));
    RunningProgram& program = start();

    // The click puts the file's full path, selected, into the new-name field.
    program.click(program.listRow("FileListBox1", 0));
    ASSERT_TRUE(program.waitForStillScreen());
    program.type("beach");
    program.key("Return");  // commits the name: CONFIRM shows and takes the focus
    program.key("Return");  // presses CONFIRM

    EXPECT_EQ(waitForFiles({"beach.JPG", "IMG_0002.JPG"}), (Names{"beach.JPG", "IMG_0002.JPG"}));
    EXPECT_FALSE(program.dialogShown());
    program.screenshot("e2e-keyboard-change");
}

TEST_F(Keyboard, AmendPanelWordEnterReplacementEnterEnterRenames) {
    ASSERT_NO_FATAL_FAILURE(writePictures({"May01_IMG_0001.JPG", "May01_IMG_0002.JPG"}));
    RunningProgram& program = start();

    program.click("ButtonAMENDHEADER");
    ASSERT_TRUE(program.waitForStillScreen());
    program.type("May01");
    program.key("Return");  // every name has it: the replacement field takes the focus
    program.type("Jun02");
    program.key("Return");  // START RENAME shows and takes the focus
    program.key("Return");  // presses it

    EXPECT_EQ(waitForFiles({"Jun02_IMG_0001.JPG", "Jun02_IMG_0002.JPG"}),
              (Names{"Jun02_IMG_0001.JPG", "Jun02_IMG_0002.JPG"}));
    EXPECT_FALSE(program.dialogShown());
    program.screenshot("e2e-keyboard-amend");
}

}  // namespace
}  // namespace e2e
