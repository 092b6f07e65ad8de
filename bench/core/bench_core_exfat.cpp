// The word replacement on an exFAT card mounted through FUSE, where a
// rename can neither refuse to replace nor go through a hard link: an amend
// that changes only the letter case of every name against one that changes
// the letters themselves, on the same 4,000 files. Prints
// "<case> <case-only s> <other amend s> <ratio>"; the ratio's bound is 2.0,
// as a change of letter case makes two renames (through a temporary name),
// each with the lookups before and after it.
//
// The image lies below BENCH_DIR (default: the system's temporary
// directory). Needs root, /dev/fuse and a free loop device; prints why it
// was skipped otherwise.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "bench/support/bench_support.h"
#include "core/batch_rename.h"
#include "core/directory_listing.h"
#include "testing/mounted_volume.h"

namespace {

constexpr int kFiles = 4'000;
constexpr int kRounds = 2;
const char* const kCase = "CaseOnlyAmend_exFAT_4000";

// Seconds that one amend of every file takes; negative when a file failed.
double Amend(const std::string& dir, const std::string& word, const std::string& replacement) {
    core::FileSystem& fs = core::SystemFileSystem();
    core::Outcome<core::DirectoryListing> listing = core::ReadListing(fs, dir);
    if (!listing.ok()) return -1;
    bench::QuietDialog dialog;
    core::RenameReport report;
    const double seconds = bench::Seconds([&] {
        report = core::ReplaceFirstInAll({fs, dialog}, listing.value(), word, replacement);
    });
    return report.renamed == static_cast<std::size_t>(kFiles) ? seconds : -1;
}

// Amends the files on a fresh exFAT card in `work`; returns the exit status.
int Measure(const std::string& work) {
    test::MountedVolume volume(test::VolumeKind::ExFat, work, 256);
    if (!volume.unavailable().empty() || !volume.problem().empty()) {
        std::printf("%s skipped: %s%s\n", kCase, volume.unavailable().c_str(), volume.problem().c_str());
        return 0;
    }
    const std::string dir = volume.freshDirectory();
    bench::MakeCameraFiles(dir, kFiles);  // a file not made fails the first amend
    // Each round changes the case twice and the letters twice, so that
    // both kinds have as many tries: IMG -> img -> PIC -> pic -> IMG.
    int status = 0;
    double caseOnly = 1e9, other = 1e9;
    for (int round = 0; round < kRounds && status == 0; ++round) {
        const double times[] = {Amend(dir, "IMG", "img"), Amend(dir, "img", "PIC"), Amend(dir, "PIC", "pic"),
                                Amend(dir, "pic", "IMG")};
        if (*std::min_element(std::begin(times), std::end(times)) < 0) status = 1;
        caseOnly = std::min({caseOnly, times[0], times[2]});
        other = std::min({other, times[1], times[3]});
    }
    if (::chdir("/") != 0) status = 1;  // reading the listing entered the volume
    if (status != 0)
        std::printf("%s failed: a file could not be renamed\n", kCase);
    else
        bench::Report(kCase, caseOnly, other);
    return status;
}

}  // namespace

int main() {
    const std::string work = bench::BenchDirectory("bench-exfat", "/tmp");
    const int status = Measure(work);
    std::system(("rm -rf --one-file-system '" + work + "'").c_str());
    return status;
}
