// The core against the plainest code that does the same work, on a directory
// of 100,000 files. Prints "<case> <project s> <baseline s> <ratio>" per case,
// then the peak heap memory of reading the listing.
//
// The directory is made below BENCH_DIR (default: the current directory), so
// that the files lie on the file system the user points it at.

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "core/batch_rename.h"
#include "core/directory_listing.h"

// Heap accounting: every operator new of the process goes through here.
namespace {
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};
}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr) throw std::bad_alloc();
    const long long now = heapNow += static_cast<long long>(::malloc_usable_size(block));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return block;
}
void operator delete(void* p) noexcept {
    heapNow -= static_cast<long long>(::malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using bench::Compare;
using bench::Seconds;

constexpr int kFiles = 100'000;
constexpr int kRounds = 5;

// Plain readdir of the visible names, sorted without regard to case.
std::vector<std::string> PlainListing(const std::string& dir) {
    std::vector<std::string> names;
    DIR* stream = ::opendir(dir.c_str());
    while (const dirent* entry = ::readdir(stream))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(stream);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

void PlainRenames(const std::string& dir, const std::vector<std::string>& names,
                  const std::function<std::string(const std::string&)>& newName) {
    for (const std::string& name : names) {
        const std::string from = dir + "/" + name;
        const std::string to = dir + "/" + newName(name);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) std::perror("rename");
    }
}

// What the plain loop does besides the renames.
struct Steps {
    // Each file is looked up before its rename, as the project does to know
    // the file it finds under the new name after a failed call.
    bool lookUpFirst = false;
    // The directory is written out to the volume once at the end, as the
    // project does before it reports.
    bool flush = false;
};

// The least the kernel can do: the same renames, each relative to the
// directory held open, with the steps asked for.
void DirFdRenames(const std::string& dir, const std::vector<std::string>& names,
                  const std::function<std::string(const std::string&)>& newName, Steps steps = {}) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : names) {
        struct stat status {};
        if (steps.lookUpFirst && ::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) std::perror("fstatat");
        if (::renameat2(fd, name.c_str(), fd, newName(name).c_str(), RENAME_NOREPLACE) != 0) std::perror("renameat2");
    }
    if (steps.flush && ::fsync(fd) != 0) std::perror("fsync");
    ::close(fd);
}

}  // namespace

int main() {
    const std::string dir = bench::BenchDirectory("bench-core");
    bench::MakeCameraFiles(dir, kFiles);

    core::FileSystem& fs = core::SystemFileSystem();
    bench::QuietDialog dialog;
    core::DirectoryListing listing;

    Compare(
        "ReadListing", kRounds, [&] { return Seconds([&] { listing = core::ReadListing(fs, dir).value(); }); },
        [&] { return Seconds([&] { PlainListing(dir); }); });

    // Each round puts one more letter in front: the project with "P", the
    // plain loops with "B", "D", "F" and "W", so all always rename names of
    // the same length. The project flushes the directory at the end and
    // reads the list again; the last two baselines flush, the last one reads
    // the sorted list again too.
    Compare(
        "PrefixAll", kRounds,
        [&] {
            listing = core::ReadListing(fs, dir).value();
            return Seconds([&] {
                core::Ignore(core::PrefixAll({fs, dialog}, listing, "P").stoppedBy, "timed on files that all rename");
            });
        },
        {{"",
          [&] {
              const auto names = PlainListing(dir);
              return Seconds([&] { PlainRenames(dir, names, [](const std::string& n) { return "B" + n; }); });
          }},
         {"_vs_dirfd",
          [&] {
              const auto names = PlainListing(dir);
              return Seconds([&] { DirFdRenames(dir, names, [](const std::string& n) { return "D" + n; }); });
          }},
         {"_vs_dirfd_fsync",
          [&] {
              const auto names = PlainListing(dir);
              return Seconds(
                  [&] { DirFdRenames(dir, names, [](const std::string& n) { return "F" + n; }, {.flush = true}); });
          }},
         // The batch's whole work in the plainest code: each file looked up
         // and renamed, the flush and the sorted listing read again. The
         // header line is judged against this one, with a bound of 1.05.
         {"_vs_whole_work", [&] {
              const auto names = PlainListing(dir);
              return Seconds([&] {
                  DirFdRenames(dir, names, [](const std::string& n) { return "W" + n; },
                               {.lookUpFirst = true, .flush = true});
                  PlainListing(dir);
              });
          }}});

    // The word goes round: IMG to GMI (the project), GMI to MGI, MGI to IMG.
    Compare(
        "ReplaceFirstInAll", kRounds,
        [&] {
            listing = core::ReadListing(fs, dir).value();
            return Seconds([&] {
                core::Ignore(core::ReplaceFirstInAll({fs, dialog}, listing, "IMG", "GMI").stoppedBy,
                             "timed on files that all rename");
            });
        },
        {{"",
          [&] {
              const auto names = PlainListing(dir);
              return Seconds([&] {
                  PlainRenames(dir, names, [](const std::string& n) { return core::ReplaceFirst(n, "GMI", "MGI"); });
              });
          }},
         {"_vs_dirfd", [&] {
              const auto names = PlainListing(dir);
              return Seconds([&] {
                  DirFdRenames(dir, names, [](const std::string& n) { return core::ReplaceFirst(n, "MGI", "IMG"); });
              });
          }}});

    listing = {};
    const long long before = heapNow;
    heapPeak = before;
    listing = core::ReadListing(fs, dir).value();
    std::printf("ReadListing peak heap for %zu names: %.1f MB (held after: %.1f MB)\n", listing.Count(),
                double(heapPeak - before) / 1e6, double(heapNow - before) / 1e6);

    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
