// Power cuts during and after a batch, on the kernel's own drivers: a header
// batch runs on a camera folder inside the tests' own kernel (testing/uml),
// and the kernel is ended from outside at a chosen moment, as a card pulled
// from its reader or a power failure ends it. The medium is then checked as
// the kernel left it: its file system check, and every file's bytes under
// its names. Right after "done" every file must be under its new name;
// earlier, each file under its old or its new name, whole, and under one
// only.
//
// Each case boots a kernel of its own (the cut ends it); the medium is read
// on the machine's side, without the tests' kernel.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/batch_rename.h"
#include "core/single_rename.h"
#include "testing/mounted_volume.h"
#include "testing/scratch.h"
#include "testing/shell.h"
#include "testing/uml/nfs_share.h"
#include "testing/uml/power_cut.h"
#include "tests/core/test_support.h"

namespace {

using namespace std::chrono_literals;
using Files = std::map<std::string, std::string>;  // name -> bytes

constexpr int kFiles = 200;
constexpr const char* kHeader = "May01_";
constexpr const char* kFolder = "DCIM/100CANON";
constexpr const char* kWorker = "--power-cut-worker";

std::string OldName(int i) { return "IMG_" + std::to_string(1000 + i) + ".JPG"; }
std::string NewName(int i) { return kHeader + OldName(i); }

// The bytes of the i-th file: sizes of several clusters, every file its own.
std::string BytesOf(int i) {
    std::string bytes(3000 + 97 * static_cast<std::size_t>(i), '\0');
    std::uint32_t x = static_cast<std::uint32_t>(i) * 2654435761u;
    for (char& byte : bytes) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<char>(x >> 24);
    }
    return bytes;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return fd >= 0 && ::close(fd) == 0 && written;
}

Files FilesIn(const std::string& directory) {
    Files files;
    for (const std::string& name : test::EntriesOf(directory)) files[name] = test::ContentOf(directory + "/" + name);
    return files;
}

// A medium the batch runs on: how the program inside the kernel makes it
// and its camera folder, and how the machine reads it after the cut. One
// more kind of medium is one more entry of kMedia.
struct Medium {
    const char* name;
    const char* modules;  // the kernel modules it needs
    // Inside the kernel: makes the medium below `parent` and the camera
    // folder on it, with the files; the folder's path, or empty after a
    // message. What it mounts stays for the kernel's life.
    std::string (*prepare)(const std::string& parent);
    // On the machine, after the cut: the file system check's complaint
    // (empty when sound), and the camera folder's files.
    std::string (*read)(const std::string& parent, Files& files);
};

// Fills `folder` with the camera's files, all written to the medium.
bool FillFolder(const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (int i = 1; i <= kFiles; ++i)
        if (!WriteFile(folder + "/" + OldName(i), BytesOf(i))) return false;
    ::sync();
    return true;
}

// Told by the program inside where the kernel lacks the medium's driver
// (exfat, which scripts/setup.sh builds) and CI is not set: the case is
// skipped.
constexpr const char* kUnavailable = "unavailable";

template <test::VolumeKind kKind, int kMegabytes, int kClusterBytes = 0>
std::string PrepareCard(const std::string& parent) {
    // Left mounted: the cut ends the kernel with it.
    auto* card = new test::MountedVolume(kKind, parent, kMegabytes, test::Driver::Kernel, kClusterBytes);
    const std::string folder = card->path() + "/" + kFolder;
    if (!card->unavailable().empty()) {
        std::printf("%s\n", card->unavailable().c_str());
        test::uml::TellMoment(kUnavailable);
        return {};
    }
    if (!card->mounted() || !FillFolder(folder)) {
        std::printf("the card could not be made: %s\n", card->problem().c_str());
        return {};
    }
    return folder;
}

// What fsck.fat finds beyond the mark of a volume still mounted, which
// every card has whose power went while it was mounted (FAT32 keeps the
// mark in its boot sector, byte 65, and its backup lacks it).
std::string BeyondTheMountedMark(const std::string& found) {
    static const char* const kMark[] = {"fsck.fat ",
                                        "There are differences between boot sector and its backup.",
                                        "This is mostly harmless.",
                                        "  65:01/00",
                                        "  Not automatically fixing this.",
                                        "Dirty bit is set.",
                                        " Automatically removing dirty bit.",
                                        "Leaving filesystem unchanged.",
                                        "/"};
    std::string beyond;
    std::stringstream lines(found);
    for (std::string line; std::getline(lines, line);) {
        const bool mark = line.empty() || std::any_of(std::begin(kMark), std::end(kMark),
                                                      [&](const char* text) { return line.starts_with(text); });
        if (!mark) beyond += line + "\n";
    }
    return beyond;
}

template <test::VolumeKind kKind>
std::string ReadCard(const std::string& parent, Files& files) {
    const std::string image = parent + "/" + test::NameOf(kKind) + ".img";
    const test::Ran checked = test::RunProgram("fsck.fat", {"-n", image});
    const std::string out = parent + "/read";
    std::filesystem::create_directories(out);
    const test::Ran copied = test::Run("MTOOLS_SKIP_CHECK=1 mcopy -s -n -i " + test::ShellQuoted(image) +
                                       " ::" + kFolder + " " + test::ShellQuoted(out));
    if (!copied.ok) return "mcopy failed: " + copied.output;
    files = FilesIn(out + "/" + std::filesystem::path(kFolder).filename().string());
    return checked.ok || BeyondTheMountedMark(checked.output).empty() ? std::string()
                                                                      : "fsck.fat -n: " + checked.output;
}

// An exFAT card: fsck.exfat, then the files as exfat-fuse reads them, from
// the image on a read-only loop device (exfat-fuse run by root takes block
// devices only).
std::string ReadExFatCard(const std::string& parent, Files& files) {
    const std::string image = parent + "/" + test::NameOf(test::VolumeKind::ExFat) + ".img";
    const test::Ran checked = test::RunProgram("fsck.exfat", {"-n", image});
    const test::Ran loop = test::Run("losetup -f --show -r " + test::ShellQuoted(image));
    if (!loop.ok) return "losetup failed: " + loop.output;
    const std::string device = test::FirstLine(loop.output);
    const std::string card = parent + "/card", out = parent + "/read";
    std::filesystem::create_directories(card);
    std::filesystem::create_directories(out);
    const test::Ran mounted = test::RunProgram("mount.exfat-fuse", {"-o", "ro", device, card});
    const test::Ran copied =
        mounted.ok ? test::RunProgram("cp", {"-R", card + "/" + kFolder, out}) : test::Ran{false, mounted.output};
    if (mounted.ok) (void)test::RunProgram("fusermount", {"-u", card});
    (void)test::RunProgram("losetup", {"-d", device});
    files = FilesIn(out + "/" + std::filesystem::path(kFolder).filename().string());
    return (checked.ok ? std::string() : "fsck.exfat -n: " + checked.output) +
           (copied.ok ? std::string() : "exfat-fuse's copy failed: " + copied.output);
}

// The NAS: the kernel's NFS server exports a folder of an ext4 image, the
// kernel's NFS client (version 3) mounts it, the batch runs on the client.
std::string PrepareShare(const std::string& parent) {
    auto* server = new test::uml::NfsServer(parent);
    if (!server->problem().empty() || !FillFolder(server->exported() + "/" + kFolder)) {
        std::printf("the share could not be made: %s\n", server->problem().c_str());
        return {};
    }
    auto* share = new test::uml::NfsMount(*server, parent + "/client", "3", "hard");
    if (!share->problem().empty()) {
        std::printf("the share could not be mounted: %s\n", share->problem().c_str());
        return {};
    }
    return share->path() + "/" + kFolder;
}

// The server's image as the NAS finds it when its power is back: its
// journal replayed, then checked.
std::string ReadShare(const std::string& parent, Files& files) {
    const std::string image = test::ShellQuoted(parent + "/nfs-server.img");
    const test::Ran replayed = test::Run("e2fsck -E journal_only -y " + image);
    const test::Ran checked = test::Run("e2fsck -fn " + image);
    const std::string out = parent + "/read";
    std::filesystem::create_directories(out);
    const test::Ran copied =
        test::Run("debugfs -R " + test::ShellQuoted("rdump /share/" + std::string(kFolder) + " " + out) + " " + image);
    if (!copied.ok) return "debugfs failed: " + copied.output;
    files = FilesIn(out + "/" + std::filesystem::path(kFolder).filename().string());
    return checked.ok ? std::string() : "e2fsck -fn: " + replayed.output + checked.output;
}

constexpr const char* kCardModules = "loop,vfat,nls_cp437,nls_iso8859-1,nls_utf8";
constexpr const char* kExFatModules = "loop,exfat,nls_utf8";

const Medium kMedia[] = {
    {"FAT16", kCardModules, PrepareCard<test::VolumeKind::Fat16, 8>, ReadCard<test::VolumeKind::Fat16>},
    {"FAT32", kCardModules, PrepareCard<test::VolumeKind::Fat, 40>, ReadCard<test::VolumeKind::Fat>},
    // An SDXC card's clusters, and the small ones of a card formatted on a
    // computer.
    {"exFAT", kExFatModules, PrepareCard<test::VolumeKind::ExFat, 40, 128 * 1024>, ReadExFatCard},
    {"exFAT_4KiB", kExFatModules, PrepareCard<test::VolumeKind::ExFat, 16, 4096>, ReadExFatCard},
    {"NFS", "loop,nfsd,nfsv3", PrepareShare, ReadShare},
};

const Medium* MediumNamed(const std::string& name) {
    for (const Medium& medium : kMedia)
        if (name == medium.name) return &medium;
    return nullptr;
}

// A moment of the batch at which the power goes.
struct CutPoint {
    const char* name;
    std::string moment;  // as the program inside tells it
    // Mid-batch: the kernel writes back what has waited a second (and looks
    // every half second), as a card's kernel reaches after a while of use;
    // the batch's files take a while each, so that the writeback meets it.
    bool eager = false;
    std::chrono::microseconds perFile{0};
    bool single = false;  // the first file renamed alone, with a preview's confirmation, in place of the batch
};

const CutPoint kCutPoints[] = {
    {"RightAfterDone", "done"},
    {"AfterTheLastRename", "renamed " + std::to_string(kFiles)},
    {"MidBatch", "renamed " + std::to_string(kFiles / 2), true, 15ms},
    {"NearTheEnd", "renamed " + std::to_string(kFiles * 9 / 10), true, 15ms},
    {"RightAfterASingleRename", "done", false, 0ms, true},
};

// Tells each file done on the console, and lets it take its while.
class TellingProgress final : public core::BatchProgress {
public:
    explicit TellingProgress(std::chrono::microseconds perFile) : perFile_(perFile) {}
    void advanced(std::size_t done, std::size_t) override {
        test::uml::TellMoment("renamed " + std::to_string(done));
        if (perFile_.count() > 0) std::this_thread::sleep_for(perFile_);
    }

private:
    std::chrono::microseconds perFile_;
};

void WriteSetting(const char* path, const char* value) { std::ofstream(path) << value; }

// Inside the kernel: makes the medium, runs the batch, tells the moments,
// and waits for the cut.
int Worker(const Medium& medium, const std::string& parent, bool eager, std::chrono::microseconds perFile,
           bool single) {
    const std::string folder = medium.prepare(parent);
    if (folder.empty()) return 1;
    if (eager) {
        WriteSetting("/proc/sys/vm/dirty_expire_centisecs", "100");
        WriteSetting("/proc/sys/vm/dirty_writeback_centisecs", "50");
    }
    core::FileSystem& fs = core::SystemFileSystem();
    core::DirectoryListing list;
    if (!test::ReadInto(fs, folder, list).ok()) return 1;
    test::uml::TellMoment("ready");
    test::RecordingDialog dialog;
    TellingProgress progress(perFile);
    core::SharedState state;
    if (single) {
        core::BeginRename(state, folder + "/" + OldName(1));
        (void)core::NormalizeNewName(state, dialog, NewName(1));
    }
    const core::RenameReport report = single ? core::ConfirmRename({fs, dialog}, state, list)
                                             : core::PrefixAll({fs, dialog, &progress}, list, kHeader);
    test::uml::TellMoment("report renamed=" + std::to_string(report.renamed) +
                          " flushed=" + std::to_string(report.flushed.error()));
    test::uml::TellMoment("done");
    std::this_thread::sleep_for(60s);  // the cut comes first
    return 0;
}

void PrintTo(const Medium& medium, std::ostream* out) { *out << medium.name; }
void PrintTo(const CutPoint& cut, std::ostream* out) { *out << cut.name; }

class KernelPowerCutTest : public testing::TestWithParam<std::tuple<Medium, CutPoint>> {
protected:
    void TearDown() override { (void)::chdir(test::TemporaryRoot().c_str()); }
    test::ScratchDir scratch;
};

TEST_P(KernelPowerCutTest, EveryFileIsWholeUnderOneNameAfterTheCut) {
    const auto& [medium, cut] = GetParam();
    test::uml::KernelRun run;
    run.command = {std::filesystem::canonical("/proc/self/exe").string(),
                   kWorker,
                   medium.name,
                   scratch.path(),
                   cut.eager ? "1" : "0",
                   std::to_string(cut.perFile.count()),
                   cut.single ? "1" : "0"};
    std::stringstream modules(medium.modules);
    for (std::string module; std::getline(modules, module, ',');) run.modules.push_back(module);
    const test::uml::CutResult result = test::uml::RunAndCut(run, cut.moment, 0us, 120s);
    if (!result.booted) GTEST_SKIP() << "linux.uml is missing";
    if (!result.cut && result.console.find(test::uml::kMomentPrefix + std::string(kUnavailable)) != std::string::npos)
        GTEST_SKIP() << "the kernel has no " << medium.name << " driver; the console:\n" << result.console;
    ASSERT_TRUE(result.cut) << "the batch never told \"" << cut.moment << "\"; the console:\n" << result.console;
    const bool done = cut.moment == "done";
    if (done) {
        EXPECT_NE(result.console.find("report renamed=" + std::to_string(cut.single ? 1 : kFiles) + " flushed=0"),
                  std::string::npos)
            << result.console;
    }

    Files files;
    EXPECT_EQ(medium.read(scratch.path(), files), "");
    std::string wrong;
    int renamed = 0;
    for (int i = 1; i <= kFiles; ++i) {
        const auto old = files.find(OldName(i));
        const auto now = files.find(NewName(i));
        const bool underOld = old != files.end(), underNew = now != files.end();
        if (underOld && underNew) wrong += " under both names: " + OldName(i) + ";";
        if (!underOld && !underNew) wrong += " lost: " + OldName(i) + ";";
        if (done && underOld && (!cut.single || i == 1)) wrong += " not renamed: " + OldName(i) + ";";
        if (cut.single && i > 1 && underNew) wrong += " renamed: " + OldName(i) + ";";
        if (underOld && old->second != BytesOf(i))
            wrong += " " + std::to_string(old->second.size()) + " bytes: " + OldName(i) + ";";
        if (underNew && now->second != BytesOf(i))
            wrong += " " + std::to_string(now->second.size()) + " bytes: " + NewName(i) + ";";
        renamed += underNew ? 1 : 0;
        files.erase(OldName(i));
        files.erase(NewName(i));
    }
    for (const auto& [name, bytes] : files) wrong += " unexpected: " + name + ";";
    EXPECT_EQ(wrong, "") << renamed << " of " << kFiles << " renamed when the power went";
}

// Every medium at every moment but one: the kernel's exFAT writes a growing
// folder's new cluster and its size in its parent apart, within one flush,
// and with 4 KiB clusters a cut between the two during the final flush lost
// the folder in 1 run of 55, whatever the order of the renames (the README
// tells it). The same moment runs on 128 KiB clusters.
std::vector<std::tuple<Medium, CutPoint>> Cases() {
    std::vector<std::tuple<Medium, CutPoint>> cases;
    for (const Medium& medium : kMedia)
        for (const CutPoint& cut : kCutPoints)
            if (std::string(medium.name) != "exFAT_4KiB" || std::string(cut.name) != "AfterTheLastRename")
                cases.emplace_back(medium, cut);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Media, KernelPowerCutTest, testing::ValuesIn(Cases()), [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
});

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == kWorker) {
        const Medium* medium = MediumNamed(argv[2]);
        if (medium == nullptr) return 2;
        return Worker(*medium, argv[3], std::string(argv[4]) == "1", std::chrono::microseconds(std::atoll(argv[5])),
                      std::string(argv[6]) == "1");
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
