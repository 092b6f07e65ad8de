// A header batch of 1,000 files on a camera card through the kernel's own
// vfat (FAT32) and exfat (exFAT with the 128 KiB clusters of an SDXC card),
// inside a kernel of the benchmark's own (testing/uml), on a device
// that makes each write and flush wait: the project, which flushes the
// volume as the renames go (in groups on such a card), against the same
// batch with one flush of the volume at its end (the least after which
// every file is whole on the card), and that against the batch with the
// flush of its directory alone (which leaves the files' entries without
// their clusters on FAT). Prints "<case> <project s> <baseline s> <ratio>"; the
// first line's bound is 3, the second's 1.5.
//
// The card's image lies below BENCH_DIR (default: the system's temporary
// directory). Prints why it was skipped where linux.uml is missing.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/bench_support.h"
#include "core/batch_rename.h"
#include "core/directory_listing.h"
#include "testing/forwarding_file_system.h"
#include "testing/shell.h"
#include "testing/uml/kernel_runner.h"

namespace {

constexpr int kFiles = 1'000;
constexpr int kRounds = 3;
// What each write and each flush of the card's cache takes.
constexpr int kWriteMilliseconds = 2;

// The system's file system, on a volume taken for one whose entries are
// written whole with the directory: the core renames without a flush of
// the volume after each file.
class DirectoryFlushOnly final : public test::ForwardingFileSystem {
public:
    core::Outcome<unsigned long> volumeType(int) override { return 0UL; }
};

// Seconds that a header batch on `dir` takes through `fs`, with a flush of
// the volume after it where asked; negative when a file failed.
double HeaderBatch(core::FileSystem& fs, const std::string& dir, const std::string& header, bool syncfsAtEnd) {
    core::Outcome<core::DirectoryListing> listing = core::ReadListing(fs, dir);
    if (!listing.ok()) return -1;
    bench::QuietDialog dialog;
    core::RenameReport report;
    const double seconds = bench::Seconds([&] {
        report = core::PrefixAll({fs, dialog}, listing.value(), header);
        if (syncfsAtEnd) core::Ignore(fs.flushVolume(listing.value().DirFd()), "timed on a card that works");
    });
    return report.renamed == static_cast<std::size_t>(kFiles) && report.flushed.ok() ? seconds : -1;
}

// A card the batch runs on: its case's name, how its image is formatted,
// and how the kernel mounts it (as a desktop does).
struct Card {
    const char* name;
    const char* format;
    const char* type;
    const char* options;
};

const Card kCards[] = {
    {"HeaderBatch_card_FAT32_1000", "mkfs.fat -F 32 -s 1", "vfat", "shortname=mixed,utf8=1,showexec"},
    {"HeaderBatch_card_exFAT_1000", "mkfs.exfat -c 131072", "exfat", "iocharset=utf8,errors=remount-ro"},
};

// A card of 64 MB, on a device that makes each write and each flush of its
// cache wait, as a card does (device-mapper's delay target over a loop
// device), mounted at `work`/card. Empty when it could be made, else what
// failed.
std::string MountSlowCard(const Card& card, const std::string& work, int writeMilliseconds) {
    const std::string image = test::ShellQuoted(work + "/card.img");
    const std::string devices = work + "/dev";
    const std::string delay = std::to_string(writeMilliseconds);
    // The device nodes of device-mapper are made in a directory of the
    // benchmark's own.
    const test::Ran made = test::Run(
        "set -e; truncate -s 64M " + image + "; " + card.format + " " + image +
        " >/dev/null; loop=$(losetup -f --show " + image + "); export DM_DEV_DIR=" + test::ShellQuoted(devices) +
        "; mkdir -p \"$DM_DEV_DIR/mapper\" " + test::ShellQuoted(work + "/card") +
        "; mknod \"$DM_DEV_DIR/mapper/control\" c 10 $(sed -n 's/ device-mapper$//p' /proc/misc); " +
        "dmsetup create --noudevsync card --table \"0 131072 delay $loop 0 0 $loop 0 " + delay + " $loop 0 " + delay +
        "\"; dmsetup mknodes; mount -t " + card.type + " -o " + card.options + " \"$DM_DEV_DIR/mapper/card\" " +
        test::ShellQuoted(work + "/card"));
    return made.ok ? std::string() : made.output;
}

int Measure(const Card& card, const std::string& work) {
    if (const std::string problem = MountSlowCard(card, work, kWriteMilliseconds); !problem.empty()) {
        std::printf("%s failed: %s\n", card.name, problem.c_str());
        return 1;
    }
    const std::string dir = work + "/card/DCIM/100CANON";
    std::filesystem::create_directories(dir);
    bench::MakeCameraFiles(dir, kFiles);
    ::sync();
    core::FileSystem& project = core::SystemFileSystem();
    DirectoryFlushOnly directoryOnly;
    // Each batch puts one more letter in front, so that all rename names of
    // about the same length.
    int failed = 0;
    const auto timed = [&](core::FileSystem& fs, const char* header, bool syncfsAtEnd) {
        const double seconds = HeaderBatch(fs, dir, header, syncfsAtEnd);
        failed += seconds < 0 ? 1 : 0;
        return seconds;
    };
    bench::Compare(card.name, kRounds, [&] { return timed(project, "P", false); },
                   {{"_vs_one_syncfs", [&] { return timed(directoryOnly, "S", true); }}});
    bench::Compare(std::string(card.name) + "_one_syncfs", kRounds, [&] { return timed(directoryOnly, "S", true); },
                   {{"_vs_directory_flush", [&] { return timed(directoryOnly, "D", false); }}});
    const bool left = ::chdir("/") == 0 && test::Run("umount " + test::ShellQuoted(work + "/card")).ok &&
                      test::Run("DM_DEV_DIR=" + test::ShellQuoted(work + "/dev") + " dmsetup remove card").ok;
    if (!left || failed > 0) {
        std::printf("%s failed: %d batches did not rename every file\n", card.name, failed);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!test::uml::InsideKernel()) {
        test::uml::KernelRun run;
        run.command = {std::filesystem::canonical("/proc/self/exe").string()};
        run.command.insert(run.command.end(), argv + 1, argv + argc);
        run.modules = {"loop", "vfat", "exfat", "nls_cp437", "nls_iso8859-1", "nls_utf8", "dm-mod", "dm-delay"};
        const int status = test::uml::RunInKernel(run);
        if (status == test::uml::kNoKernel)
            for (const Card& card : kCards) std::printf("%s skipped: linux.uml is missing\n", card.name);
        return status == test::uml::kNoKernel ? 0 : status;
    }
    int status = 0;
    for (const Card& card : kCards) {
        const std::string work = bench::BenchDirectory("bench-card", "/tmp");
        status = std::max(status, Measure(card, work));
        std::system(("rm -rf --one-file-system '" + work + "'").c_str());
    }
    return status;
}
