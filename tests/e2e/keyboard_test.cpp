// The renaming workflows by the keyboard alone once a panel is open: Enter
// commits a field and Enter again presses the button the field's exit
// handler offers. The built program on a real X server with a window
// manager, driven by synthesized key presses; the files on disk tell.

#include <gtest/gtest.h>

#include "tests/e2e/pictures_fixture.h"

namespace e2e {
namespace {

// Every test runs the program afresh in a directory of pictures of its own.
class Keyboard : public ProgramInPictures {
protected:
    void writePictures(const Names& names) const {
        for (const std::string& name : names) WriteJpeg(pathOf(name), {64, 48}, Qt::darkGreen);
    }
};

TEST_F(Keyboard, ChangePanelNameEnterEnterRenames) {
    ASSERT_NO_FATAL_FAILURE(writePictures({"IMG_0001.JPG", "IMG_0002.JPG"}));
    RunningProgram& program = start();

    // The click puts the file's full path, selected, into the new-name field.
    // The keys reach the program after the click, in the X server's order,
    // and the program handles the click at once: no wait in between.
    program.click(program.listRow("FileListBox1", 0));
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
