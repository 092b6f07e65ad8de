// The file list from the keyboard: a selection that a key makes is a click
// on the file, whichever key made it, and Esc that closes the change panel
// hands the keyboard back to the list the file was chosen in.

#include <QApplication>
#include <QKeySequence>

#include "tests/ui/form_fixture.h"

namespace test {
namespace {

struct KeyCase {
    const char* what;
    Qt::Key key;
    const char* chosen;  // the file the change panel opens on
};
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.what; }

class FileListKeys : public FormTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override {
        makeFiles(pics, {"IMG_0001.JPG", "IMG_0002.JPG", "notes.txt"});
        openForm(pics);
    }
    // Tab from the directory list, where the focus starts, to the file list:
    // its first entry becomes current, but nothing is selected yet.
    void tabIntoTheFileList() {
        for (int tabs = 0; tabs < 5 && focusName() != "FileListBox1"; ++tabs) pressKey(Qt::Key_Tab);
        ASSERT_EQ(focusName(), "FileListBox1");
        ASSERT_FALSE(shown("GroupBox2"));
    }
    const std::string pics = volumeA() + "/pics";
};

TEST_P(FileListKeys, ASelectionByAnyKeyOpensTheFileInTheChangePanel) {
    ASSERT_NO_FATAL_FAILURE(tabIntoTheFileList());
    pressKey(GetParam().key);
    ASSERT_TRUE(shown("GroupBox2")) << "the key selected a file but opened nothing";
    EXPECT_EQ(text("Edit3").toStdString(), pics + "/" + GetParam().chosen);
    EXPECT_EQ(text("MaskEdit2").toStdString(), pics + "/" + GetParam().chosen);
    EXPECT_EQ(focusName(), "MaskEdit2");
}

INSTANTIATE_TEST_SUITE_P(Keys, FileListKeys,
                         ::testing::Values(KeyCase{"Space", Qt::Key_Space, "IMG_0001.JPG"},
                                           KeyCase{"Up", Qt::Key_Up, "IMG_0001.JPG"},
                                           KeyCase{"Home", Qt::Key_Home, "IMG_0001.JPG"},
                                           KeyCase{"Down", Qt::Key_Down, "IMG_0002.JPG"},
                                           KeyCase{"End", Qt::Key_End, "notes.txt"}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.what); });

// Esc closes the change panel and puts the focus back on the file list, so
// that the next arrow key chooses the next file.
TEST_F(FileListKeys, EscapeFromTheChangePanelReturnsToTheFileList) {
    ASSERT_NO_FATAL_FAILURE(tabIntoTheFileList());
    pressKey(Qt::Key_Space);
    ASSERT_EQ(focusName(), "MaskEdit2");

    pressKey(Qt::Key_Escape);
    EXPECT_FALSE(shown("GroupBox2"));
    EXPECT_EQ(focusName(), "FileListBox1");

    pressKey(Qt::Key_Down);
    EXPECT_TRUE(shown("GroupBox2"));
    EXPECT_EQ(text("Edit3").toStdString(), pics + "/IMG_0002.JPG");
}

// A key that leaves the selection where it was is no click: the panel that
// CANCEL closed stays closed.
TEST_F(FileListKeys, AKeyThatSelectsNothingNewIsNoClick) {
    ASSERT_NO_FATAL_FAILURE(tabIntoTheFileList());
    pressKey(Qt::Key_Space);
    click("ButtonCANCELCHANGE");
    ASSERT_FALSE(shown("GroupBox2"));
    control("FileListBox1")->setFocus(Qt::MouseFocusReason);

    pressKey(Qt::Key_Up);  // already on the first entry
    EXPECT_FALSE(shown("GroupBox2"));
}

// Keys that move nothing in the list (a modifier alone, a function key)
// leave the entry that Tab made current unselected: no file opens.
TEST_F(FileListKeys, AKeyThatIsNoMoveSelectsNothing) {
    ASSERT_NO_FATAL_FAILURE(tabIntoTheFileList());
    for (const Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_F2}) {
        pressKey(key);
        EXPECT_FALSE(shown("GroupBox2")) << QKeySequence(key).toString().toStdString();
    }
    EXPECT_EQ(focusName(), "FileListBox1");
}

}  // namespace
}  // namespace test
