// The three renaming workflows of the program, end to end: the built binary
// on a real X server with a window manager, driven by synthesized mouse and
// keyboard input at the controls' places on screen, in a directory of
// pictures that the program starts in. After each run the files on disk are
// checked and a screenshot is left for review.

#include <gtest/gtest.h>

#include <QColor>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>

#include "tests/e2e/pictures_fixture.h"
#include "ui/platform/list_rows.h"

namespace e2e {
namespace {

void WriteText(const std::string& path) { std::ofstream(path) << "not a picture\n"; }

// Pixels of `image` in the clear red of the test pictures (a JPEG of one
// colour comes back within a few steps of it).
int RedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60 ? 1 : 0;
        }
    return count;
}

// Every test runs the program afresh in a directory of pictures of its own.
class Workflows : public ProgramInPictures {
protected:
    // Opens the start directory in the directory list, as a user does to
    // pick the directory the program started in: the list shows the path
    // from the root down to it, one entry per level.
    void openStartDirectory() {
        const std::filesystem::path path(pictures_);
        const int row = static_cast<int>(std::distance(path.begin(), path.end())) - 1;
        const QRect list = program_->controlRect("DirectoryListBox1");
        const QPoint entry = program_->listRow("DirectoryListBox1", row);
        ASSERT_LT(entry.y() + ui::kListRowHeight, list.bottom()) << "the start directory lies too deep to be seen";
        program_->doubleClick(entry);
    }
};

TEST_F(Workflows, HeaderRunPutsTheHeaderInFrontOfEveryName) {
    // One name is not valid UTF-8: shown readably, renamed by its bytes.
    const std::string latin1 = "caf\xe9.JPG";
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"}) WriteJpeg(pathOf(name), {64, 48}, Qt::darkGreen);
    WriteText(pathOf(latin1));
    RunningProgram& program = start();
    ASSERT_NO_FATAL_FAILURE(openStartDirectory());

    program.click("ButtonFILEHEADER");
    program.type("May01_");
    program.key("Return");
    program.click("ButtonSTARTRENAME");

    EXPECT_EQ(waitForFiles({"May01_IMG_0001.JPG", "May01_IMG_0002.JPG", "May01_" + latin1}),
              (Names{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG", "May01_" + latin1}));
    EXPECT_FALSE(program.dialogShown());
    program.screenshot("e2e-header");
}

TEST_F(Workflows, AmendRunReplacesTheWordOnceEveryNameHasIt) {
    const Names before{"May01_IMG_0001.JPG", "May01_IMG_0002.JPG", "May01_notes.txt"};
    WriteJpeg(pathOf("May01_IMG_0001.JPG"), {64, 48}, Qt::darkGreen);
    WriteJpeg(pathOf("May01_IMG_0002.JPG"), {64, 48}, Qt::darkGreen);
    WriteText(pathOf("May01_notes.txt"));
    RunningProgram& program = start();
    ASSERT_NO_FATAL_FAILURE(openStartDirectory());
    program.click("ButtonAMENDHEADER");

    // A word that one name lacks is refused with a dialog; nothing is renamed.
    program.type("IMG");
    program.key("Return");
    ASSERT_TRUE(program.waitForDialog()) << "no dialog for a word missing from a name";
    program.screenshot("e2e-amend-missing-word");
    ASSERT_TRUE(program.closeDialog());
    EXPECT_EQ(filesOnDisk(), before);

    program.click("MaskEdit3");
    program.key("ctrl+a");
    program.type("May01");
    program.key("Return");
    program.type("Jun02");
    program.key("Return");
    program.click("ButtonSTARTAMENDHEAD");

    EXPECT_EQ(waitForFiles({"Jun02_IMG_0001.JPG", "Jun02_IMG_0002.JPG", "Jun02_notes.txt"}),
              (Names{"Jun02_IMG_0001.JPG", "Jun02_IMG_0002.JPG", "Jun02_notes.txt"}));
    EXPECT_FALSE(program.dialogShown());
    program.screenshot("e2e-amend");
}

TEST_F(Workflows, SingleFileRenameShowsThePreviewAndKeepsTheExtension) {
    WriteJpeg(pathOf("IMG_0001.JPG"), {640, 480}, Qt::red);
    WriteJpeg(pathOf("IMG_0002.JPG"), {480, 640}, Qt::blue);
    RunningProgram& program = start();
    const auto previewRed = [&] { return RedPixels(program.grab(program.controlRect("Image3"))); };
    // 640 x 480 is shown at 137 x 102; most of it must be on screen.
    const int previewArea = 137 * 102;
    ASSERT_EQ(previewRed(), 0) << "a preview before any file was chosen";

    program.click(program.listRow("FileListBox1", 0));
    EXPECT_TRUE(WaitUntil([&] { return previewRed() > previewArea * 9 / 10; }, 10s))
        << "the preview of IMG_0001.JPG did not show";
    program.screenshot("e2e-preview");

    // The field holds the file's full path; the new name replaces it, and
    // the old extension is added to a name typed without one.
    program.key("ctrl+a");
    program.type("beach");
    program.key("Return");
    program.click("ButtonCONFIRMCHANGE");

    EXPECT_EQ(waitForFiles({"beach.JPG", "IMG_0002.JPG"}), (Names{"beach.JPG", "IMG_0002.JPG"}));
    EXPECT_FALSE(program.dialogShown());
    EXPECT_GT(previewRed(), previewArea * 9 / 10) << "the preview went with the rename";
    program.screenshot("e2e-rename");
}

}  // namespace
}  // namespace e2e
