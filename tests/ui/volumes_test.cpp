// The volumes the drive chooser offers, found from a made-up mountinfo and
// folders of the scratch directory: the places desktops mount removable and
// network volumes, and the locations GNOME's gvfs shows as folders of one
// FUSE mount.

#include "ui/platform/volumes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "testing/scratch.h"

namespace ui {

// GoogleTest finds this through the namespace of Volume, so it stands in ui itself; inside the
// unnamed namespace below it would be passed over and a failed comparison would show raw bytes.
void PrintTo(const Volume& volume, std::ostream* out) {
    *out << '"' << volume.mountPoint << "\" [" << volume.label << ']';
}

namespace {

namespace fs = std::filesystem;

// "@" stands for the case's scratch directory in every text below.
struct DiscoveryCase {
    const char* what;
    std::vector<std::string> mountInfo;  // lines of mountinfo
    // Missing parents are made too. Left empty, even the gvfs mount point does not exist, which is
    // how a case gets a folder that cannot be read.
    std::vector<std::string> folders;    // made before the volumes are looked for
    // Compared in order, sorted by mount point rather than by line of mountinfo; an empty label
    // means the volume has none.
    std::vector<Volume> expected;
};

void PrintTo(const DiscoveryCase& c, std::ostream* out) { *out << c.what; }

// Replaces each "@" by root. The search goes on behind the inserted text, so an "@" in root itself
// is not replaced again without end: with root "/tmp/d", "@/a" becomes "/tmp/d/a" and the search
// resumes at index 6.
std::string Placed(std::string text, const std::string& root) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size()))
        text.replace(at, 1, root);
    return text;
}

// The first "/" is the mounted directory within the file system, the second the mount point; after
// the lone "-" come type, source and options.
const std::string kRoot = "1 0 8:2 / / rw - ext4 /dev/sda2 rw";
const std::string kGvfs = "40 30 0:44 / @/run/user/1000/gvfs rw,nosuid,nodev - fuse.gvfsd-fuse gvfsd-fuse rw";
const std::string kShare = "@/run/user/1000/gvfs/smb-share:server=nas,share=photos";

class DiscoveryTest : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryTest, OffersWhatDesktopsMount) {
    const DiscoveryCase& c = GetParam();
    const std::string root = test::FreshDirectory("discovery");
    std::string mountInfo;
    for (const std::string& line : c.mountInfo) mountInfo += Placed(line, root) + "\n";
    // The locations of a gvfs mount have no mountinfo lines of their own, so their folders must
    // exist before VolumesOf runs.
    for (const std::string& folder : c.folders) fs::create_directories(Placed(folder, root));
    std::vector<Volume> expected;
    for (const Volume& volume : c.expected) expected.push_back({Placed(volume.mountPoint, root), volume.label});

    // No case makes by-label, so the labels expected here can come only from the names of gvfs
    // folders.
    EXPECT_EQ(VolumesOf(mountInfo, root + "/by-label"), expected) << c.what;
}

// Escapes are undone in different places: "%20" and "%2c" only in a share's label, while its mount
// point keeps them as the folder's real name; "\040", octal for a space, in the mount point
// itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiscoveryTest,
    ::testing::Values(
        DiscoveryCase{
            "a share opened in GNOME's Files", {kRoot, kGvfs}, {kShare}, {{"/", ""}, {kShare, "photos on nas"}}},
        DiscoveryCase{
            "the share's port is no part of its label",
            {kRoot, kGvfs},
            {"@/run/user/1000/gvfs/smb-share:port=4459,server=127.0.0.1,share=share"},
            {{"/", ""},
             {"@/run/user/1000/gvfs/smb-share:port=4459,server=127.0.0.1,share=share", "share on 127.0.0.1"}}},
        DiscoveryCase{
            "escaped characters of the share's name",
            {kRoot, kGvfs},
            {"@/run/user/1000/gvfs/smb-share:server=nas,share=holiday%20pics%2c2026"},
            {{"/", ""},
             {"@/run/user/1000/gvfs/smb-share:server=nas,share=holiday%20pics%2c2026", "holiday pics,2026 on nas"}}},
        DiscoveryCase{"several locations, one of them no share",
                      {kRoot, kGvfs},
                      {kShare, "@/run/user/1000/gvfs/sftp:host=example.org,user=anna",
                       "@/run/user/1000/gvfs/smb-share:server=backup,share=anna"},
                      {{"/", ""},
                       {"@/run/user/1000/gvfs/sftp:host=example.org,user=anna", ""},
                       {"@/run/user/1000/gvfs/smb-share:server=backup,share=anna", "anna on backup"},
                       {kShare, "photos on nas"}}},
        DiscoveryCase{"no location mounted: the gvfs folder itself is never offered",
                      {kRoot, kGvfs},
                      {"@/run/user/1000/gvfs"},
                      {{"/", ""}}},
        DiscoveryCase{"a gvfs mount whose folder cannot be read", {kRoot, kGvfs}, {}, {{"/", ""}}},
        DiscoveryCase{"a gvfs mount hidden by a later mount on its place",
                      {kRoot, kGvfs, "41 30 0:45 / @/run/user/1000/gvfs rw - tmpfs tmpfs rw"},
                      {kShare},
                      {{"/", ""}}},
        DiscoveryCase{
            "removable and network volumes where desktops mount them",
            {kRoot, "20 1 8:17 / /run/media/anna/CARD rw - vfat /dev/sdb1 rw",
             "21 1 8:33 / /media/anna/USB\\040STICK rw - exfat /dev/sdc1 rw",
             "22 1 0:50 / /mnt/nas rw - cifs //nas/photos rw", "23 1 0:51 / /mnt/phone rw - fuse.jmtpfs jmtpfs rw",
             "24 1 0:52 / /run/user/1000/doc rw - fuse.portal portal rw"},
            {},
            {{"/", ""},
             {"/media/anna/USB STICK", ""},
             {"/mnt/nas", ""},
             {"/mnt/phone", ""},
             {"/run/media/anna/CARD", ""}}}));

TEST(Discovery, LabelsComeFromDevicesOnlyNeverFromASourceNameTakenAsAPath) {
    // A FUSE daemon's name as source, and a file of that name in the
    // current directory that has a label: the name is no path.
    const std::string root = test::FreshDirectory("labels");
    fs::create_directories(root + "/by-label");
    std::ofstream(root + "/jmtpfs") << "";
    // Were the source "jmtpfs" looked up in the current directory, it would lead to this link's
    // target and the phone would wrongly be labelled NOT_A_DEVICE.
    fs::create_symlink(root + "/jmtpfs", root + "/by-label/NOT_A_DEVICE");
    // /dev/null serves as a device node that is present without any hardware. "\x20" is the escape
    // for a space in such link names, hence "CAMERA CARD" below.
    fs::create_symlink("/dev/null", root + "/by-label/CAMERA\\x20CARD");
    const fs::path before = fs::current_path();
    fs::current_path(root);

    const auto volumes = VolumesOf(kRoot + "\n" +
                                       "20 1 0:51 / /media/anna/phone rw - fuse.jmtpfs jmtpfs rw\n"
                                       "21 1 1:3 / /media/anna/card rw - vfat /dev/null rw\n",
                                   root + "/by-label");
    // The current directory belongs to the whole process, so it is put back before the check, for
    // the tests that follow.
    fs::current_path(before);
    EXPECT_EQ(volumes,
              (std::vector<Volume>{{"/", ""}, {"/media/anna/card", "CAMERA CARD"}, {"/media/anna/phone", ""}}));
}

}  // namespace
}  // namespace ui
