// The plain logic under the window's controls: file names as bytes shown as
// text and back, the volumes of the drive chooser, and the stop signals.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <cerrno>
#include <csignal>

#include "ui/platform/byte_text.h"
#include "ui/platform/status_line.h"
#include "ui/platform/stop_signals.h"
#include "ui/platform/texts.h"
#include "ui/platform/volumes.h"

namespace ui {
namespace {

// ---- Byte names -------------------------------------------------------------

TEST(DisplayText, DecodesUtf8AndShowsEveryStrayByteAsOneReplacement) {
    EXPECT_EQ(DisplayText("b\xC3\xA4r.jpg"), QString::fromUtf8("b\xC3\xA4r.jpg"));
    // In UTF-8 the byte E9 starts a sequence of three, but a dot follows. Only E9 is replaced, and
    // the dot is kept.
    EXPECT_EQ(DisplayText("caf\xE9.jpg"), QString::fromUtf16(u"caf\uFFFD.jpg"));
    EXPECT_EQ(DisplayText("\xC3\xA4\xFF\xFE"), QString::fromUtf16(u"\u00E4\uFFFD\uFFFD"));
    EXPECT_EQ(DisplayText("\xC0\xAF"), QString::fromUtf16(u"\uFFFD\uFFFD"));            // overlong "/" is no slash
    EXPECT_EQ(DisplayText("\xED\xA0\x80"), QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD"));  // encoded surrogate
    // The four bytes are the one character U+1F4F7, which a QString holds as two 16-bit units. It
    // must not be taken for stray bytes.
    EXPECT_EQ(DisplayText("\xF0\x9F\x93\xB7"), QString::fromUtf8("\xF0\x9F\x93\xB7"));  // beyond 16 bits
}

TEST(RenamingText, GroupsThousandsWithCommasWhateverTheLocale) {
    EXPECT_EQ(texts::Renaming(1200, 20000), "Renaming 1,200 of 20,000 ...");
    // Numbers below 1,000 get no comma. The next line has the smallest that does and one that
    // needs two.
    EXPECT_EQ(texts::Renaming(7, 999), "Renaming 7 of 999 ...");
    EXPECT_EQ(texts::Renaming(1000, 1234567), "Renaming 1,000 of 1,234,567 ...");
}

TEST(CannotBeOpenedText, NamesTheDirectoryAsShownAndTheSystemsReason) {
    // The reason is the C library's own text for the error number, so the expected wording is that
    // of its untranslated messages.
    EXPECT_EQ(texts::CannotBeOpened("/media/card/DCIM", EIO),
              "Directory /media/card/DCIM cannot be opened: Input/output error");
    EXPECT_EQ(texts::CannotBeOpened("/pics/caf\xE9", ENOENT),
              QString::fromUtf16(u"Directory /pics/caf\uFFFD cannot be opened: No such file or directory"));
}

struct EditCase {
    const char* what;
    // The name's raw bytes before the edit, not the text made of them; the field held their
    // display text.
    std::string shown;
    QString edited;  // the field's text after the user's edit
    std::string expected;
};

class EditedBytesTest : public ::testing::TestWithParam<EditCase> {};

// A replacement character typed back as UTF-8 would be the bytes EF BF BD and name another file.
// Where the text around the edit is unchanged, the old bytes are used: with "_2" typed before
// ".jpg", E9 survives on its left.
TEST_P(EditedBytesTest, KeepsUntouchedPartsExactAndTakesTypedTextAsUtf8) {
    const EditCase& c = GetParam();
    EXPECT_EQ(EditedBytes(c.edited, c.shown), c.expected) << c.what;
}

// In "repeated text" the old "aaa" matches both the start and the end of "aaaa". The three old
// bytes may be used only once, which leaves one typed letter and four in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditedBytesTest,
    ::testing::Values(
        EditCase{"untouched", "/p/caf\xE9.jpg", QString::fromUtf16(u"/p/caf\uFFFD.jpg"), "/p/caf\xE9.jpg"},
        EditCase{"extension cut off", "/p/caf\xE9.jpg", QString::fromUtf16(u"/p/caf\uFFFD"), "/p/caf\xE9"},
        EditCase{"typed in the middle", "/p/caf\xE9.jpg", QString::fromUtf16(u"/p/caf\uFFFD_2.jpg"),
                 "/p/caf\xE9_2.jpg"},
        EditCase{"typed over everything", "/p/caf\xE9.jpg", QString::fromUtf8("b\xC3\xA4r"), "b\xC3\xA4r"},
        EditCase{"stray byte replaced", "/d\xFF/a.jpg", QString::fromUtf16(u"/dx/a.jpg"), "/dx/a.jpg"},
        EditCase{"directory kept, name typed", "/d\xFF/a.jpg", QString::fromUtf16(u"/d\uFFFD/beach"), "/d\xFF/beach"},
        EditCase{"nothing shown before", "", QString::fromUtf16(u"beach"), "beach"},
        EditCase{"emptied", "/p/a.jpg", QString(), ""},
        EditCase{"repeated text", "aaa", QString::fromUtf16(u"aaaa"), "aaaa"}));

// ---- Volumes ---------------------------------------------------------------

const char* const kMountInfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "24 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=8G\n"
    "25 22 0:24 / /run rw,nosuid shared:5 - tmpfs tmpfs rw\n"
    "26 22 8:3 / /home rw,relatime shared:30 - ext4 /dev/sda3 rw\n"
    "27 25 8:17 / /run/media/anna/CAMERA\\040CARD rw,nosuid shared:40 - vfat /dev/sdb1 rw\n"
    "28 22 8:33 / /media/usb rw shared:41 - exfat /dev/sdc1 rw\n"
    "29 22 0:50 / /mnt/backup rw - nfs4 server:/export rw\n"
    "30 22 0:51 / /mnt/scratch rw - tmpfs tmpfs rw\n"
    "31 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "32 22 8:34 / /media/usb rw - ext4 /dev/sdc2 rw\n"
    "33 22 0:52 / /media rw - tmpfs tmpfs rw\n"
    "34 22 8:2 /srv/data /srv/data rw - ext4 /dev/sda2 rw\n"
    "malformed line without separator\n";

// The table has 14 lines; the last has no separator and is dropped, the others keep their order.
// The escape \040 is octal for 32, a space.
TEST(MountInfo, ParsesFieldsAroundTheOptionalOnesAndDecodesEscapes) {
    const auto mounts = ParseMountInfo(kMountInfo);
    ASSERT_EQ(mounts.size(), 13u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/sda2");
    EXPECT_EQ(mounts[5].mountPoint, "/run/media/anna/CAMERA CARD");
    // This line has no optional field before the dash, while the first has one. The type and
    // source must be counted from the dash, not from the start of the line.
    EXPECT_EQ(mounts[7].source, "server:/export");
    EXPECT_EQ(mounts[12].root, "/srv/data");
}

// /media/usb is mounted twice and listed once. Under /mnt the network share stays and the tmpfs
// goes, as does the tmpfs on /media itself. The result is sorted by mount point, not in table
// order: /run/media comes last.
TEST(MountInfo, UserVolumesAreRootHomeAndRemovableMedia) {
    const auto volumes = UserVolumes(ParseMountInfo(kMountInfo));
    std::vector<std::string> mountPoints;
    for (const Volume& v : volumes) mountPoints.push_back(v.mountPoint);
    EXPECT_EQ(mountPoints,
              (std::vector<std::string>{"/", "/home", "/media/usb", "/mnt/backup", "/run/media/anna/CAMERA CARD"}));
}

TEST(MountInfo, RootIsOfferedWhateverItsFileSystem) {
    const auto volumes = UserVolumes(ParseMountInfo("1 0 0:30 / / rw - overlay overlay rw\n"));
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].mountPoint, "/");
}

TEST(MountInfo, CaptionShowsMountPointAndLabel) {
    EXPECT_EQ(VolumeCaption({"/media/usb", "HOLIDAY"}), "/media/usb  [HOLIDAY]");
    // An empty label leaves out the brackets and the spaces before them.
    EXPECT_EQ(VolumeCaption({"/", ""}), "/");
}

TEST(VolumeDirectories, EachVolumeKeepsTheDirectoryLastVisitedOnIt) {
    VolumeDirectories volumes({{"/", ""}, {"/home", ""}, {"/media/card", ""}}, "/home/anna/pics");

    // The directory lies below both "/" and "/home"; the deeper mount point wins. The result is a
    // position in the list given.
    EXPECT_EQ(volumes.volumeOf("/home/anna"), 1u);
    EXPECT_EQ(volumes.volumeOf("/homework"), 0u);  // a longer name is no sub-directory
    EXPECT_EQ(volumes.volumeOf("/media/card"), 2u);

    EXPECT_EQ(volumes.currentDirectory(1), "/home/anna/pics");  // the start directory's volume
    EXPECT_EQ(volumes.currentDirectory(0), "/");                // the others: their mount point
    EXPECT_EQ(volumes.currentDirectory(2), "/media/card");

    // No volume is named in the call: it is found from the path, and the other volumes keep their
    // directories.
    volumes.moved("/media/card/DCIM");
    volumes.moved("/home/anna");
    EXPECT_EQ(volumes.currentDirectory(2), "/media/card/DCIM");
    EXPECT_EQ(volumes.currentDirectory(1), "/home/anna");

    // The card comes out and goes back in: it is still remembered.
    volumes.replaceVolumes({{"/", ""}, {"/home", ""}});
    // With the card gone, its path falls to the root volume.
    EXPECT_EQ(volumes.volumeOf("/media/card/DCIM"), 0u);
    volumes.replaceVolumes({{"/", ""}, {"/home", ""}, {"/media/card", "CARD"}});
    // The label has changed from empty to "CARD" and the directory is still found, so the memory
    // does not hang on the label.
    EXPECT_EQ(volumes.currentDirectory(2), "/media/card/DCIM");
}

// ---- Stop signals ------------------------------------------------------------

TEST(StopSignals, SigtermAndSigintEachReachTheEventLoopThenTheDefaultComesBack) {
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so both are
    // locals that outlast it.
    int argc = 1;
    char name[] = "ui_platform_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    {
        // The inner block ends this object's life before the handler is looked up below, since its
        // destruction is what restores the default.
        StopSignals stopSignals(nullptr);
        QSignalSpy received(&stopSignals, &StopSignals::received);
        for (const int signal : {SIGTERM, SIGINT}) {
            ASSERT_EQ(std::raise(signal), 0);  // the process lives on
            // wait() runs the event loop and counts only what arrives after it is called. A signal
            // emitted inside raise() itself would be missed and fail the test after five seconds.
            ASSERT_TRUE(received.wait(5000)) << signal;
        }
        EXPECT_EQ(received.count(), 2);
    }
    // With a null second argument the call changes nothing and only reads the present handler. The
    // word struct is needed because a function has the same name.
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace ui
