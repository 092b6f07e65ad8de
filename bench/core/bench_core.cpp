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
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

constexpr int kFiles = 100'000;
constexpr int kRounds = 5;

class NullDialog final : public core::MessageDialog {
public:
    void show(std::string_view text) override {
        std::fprintf(stderr, "unexpected: %.*s\n", int(text.size()), text.data());
    }
};

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

// The least the kernel can do: the same renames, each relative to the
// directory held open.
void DirFdRenames(const std::string& dir, const std::vector<std::string>& names,
                  const std::function<std::string(const std::string&)>& newName) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : names)
        if (::renameat2(fd, name.c_str(), fd, newName(name).c_str(), RENAME_NOREPLACE) != 0) std::perror("renameat2");
    ::close(fd);
}

void Report(const std::string& name, double project, double baseline) {
    std::printf("%s %.4f %.4f %.2f\n", name.c_str(), project, baseline, project / baseline);
}

// Best of kRounds for each side, the sides taking turns. Each baseline gives
// one line, named `name` followed by its suffix.
void Compare(const char* name, const std::function<double()>& project,
             const std::vector<std::pair<std::string, std::function<double()>>>& baselines) {
    double bestProject = 1e9;
    std::vector<double> bestBaselines(baselines.size(), 1e9);
    for (int round = 0; round < kRounds; ++round) {
        bestProject = std::min(bestProject, project());
        for (std::size_t i = 0; i < baselines.size(); ++i)
            bestBaselines[i] = std::min(bestBaselines[i], baselines[i].second());
    }
    for (std::size_t i = 0; i < baselines.size(); ++i) Report(name + baselines[i].first, bestProject, bestBaselines[i]);
}

}  // namespace

int main() {
    const char* root = std::getenv("BENCH_DIR");
    std::string dir = std::string(root != nullptr ? root : ".") + "/bench-core-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    dir = std::unique_ptr<char, decltype(&std::free)>(::realpath(dir.c_str(), nullptr), &std::free).get();
    char name[32];
    for (int i = 0; i < kFiles; ++i) {
        std::snprintf(name, sizeof name, "IMG_%06d.JPG", i);
        ::close(::open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644));
    }

    core::FileSystem& fs = core::SystemFileSystem();
    NullDialog dialog;
    core::DirectoryListing listing;

    Compare("ReadListing", [&] { return Seconds([&] { listing = core::ReadListing(fs, dir).value(); }); },
            {{"", [&] { return Seconds([&] { PlainListing(dir); }); }}});

    // Each round puts one more letter in front: the project with "P", the
    // plain loops with "B" and "D", so all always rename names of the same
    // length.
    Compare(
        "PrefixAll",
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
         {"_vs_dirfd", [&] {
              const auto names = PlainListing(dir);
              return Seconds([&] { DirFdRenames(dir, names, [](const std::string& n) { return "D" + n; }); });
          }}});

    // The word goes round: IMG to GMI (the project), GMI to MGI, MGI to IMG.
    Compare(
        "ReplaceFirstInAll",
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
