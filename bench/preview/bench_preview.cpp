// The preview of a 24-megapixel camera photo against loading the same file
// at full size into a QImage. Prints "<case> <project> <baseline> <ratio>"
// per photo: seconds (best of a few rounds), then peak resident memory in MiB
// (the highest of the rounds).
//
// Two photos: one with the fine grain of an ordinary camera photo, and one
// with coarse grain. A preview cannot skip the decoder's entropy decoding,
// which grows with the file's size, so the coarse one shows the worst case.
//
// Every load runs in a child process of its own, so that its peak resident
// memory is its own: the child warms up the decoder, resets the kernel's
// high-water mark, loads, and reports the growth above its resident size.
// The photo is made below BENCH_DIR (default: the system's temporary
// directory) and removed afterwards.

#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench_support.h"
#include "ui/preview/preview.h"

namespace {

using bench::Report;
using bench::Seconds;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kQuality = 90;
constexpr int kRounds = 5;

struct Measure {
    double seconds = 0;
    double peakMiB = 0;
};

// A photo-like picture: smooth colour gradients under a random grain of up
// to +-grain levels, so the encoder has real detail to keep at every scale.
QImage CameraPhoto(int grain) {
    QImage photo(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator random(2024);
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int noise = int(random.bounded(2u * grain + 1)) - grain;
            const auto channel = [noise](int base) { return std::clamp(base + noise, 0, 255); };
            line[x] = qRgb(channel(x * 255 / kWidth), channel(y * 255 / kHeight), channel((x + y) * 127 / kWidth));
        }
    }
    return photo;
}

long StatusKB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return 0;
}

// Resets VmHWM to the present resident size (Linux 4.0 and later).
bool ResetPeakMemory() { return std::ofstream("/proc/self/clear_refs") << "5" << std::flush ? true : false; }

// Runs `work` in a child process and hands its result back to this one.
template <typename Result>
Result InChild(const std::function<Result()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Result result = work();
        const bool sent = ::write(channel[1], &result, sizeof result) == sizeof result;
        std::_Exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    Result result{};
    const bool received = ::read(channel[0], &result, sizeof result) == sizeof result;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a child process of the benchmark failed\n");
        std::exit(1);
    }
    return result;
}

// Once warm, the time of one load and the growth of the peak resident
// memory over it.
Measure MeasureOnce(const std::function<void()>& warmUp, const std::function<void()>& load) {
    warmUp();
    const bool reset = ResetPeakMemory();
    const long before = StatusKB("VmRSS");
    const double seconds = Seconds(load);
    return {seconds, reset ? double(StatusKB("VmHWM") - before) / 1024 : -1};
}

// The best time and the highest peak over kRounds, each load in a child of
// its own, the two sides taking turns so that a busy moment of the machine
// does not favour one of them.
std::pair<Measure, Measure> Compare(const std::function<Measure()>& project, const std::function<Measure()>& baseline) {
    Measure bestProject{1e9, 0};
    Measure bestBaseline{1e9, 0};
    const auto keep = [](Measure& best, const Measure& measure) {
        best.seconds = std::min(best.seconds, measure.seconds);
        best.peakMiB = std::max(best.peakMiB, measure.peakMiB);
    };
    for (int round = 0; round < kRounds; ++round) {
        keep(bestProject, InChild(project));
        keep(bestBaseline, InChild(baseline));
    }
    return {bestProject, bestBaseline};
}

// Makes the photo, then measures the preview and the full load of it.
void ComparePhoto(const std::string& dir, const char* name, int grain) {
    const std::string photo = dir + "/" + name + ".JPG";
    const std::string tiny = dir + "/warm-up.jpg";

    // Made in a child, so this process stays small for the children it forks.
    const bool made = InChild<bool>([&] {
        return CameraPhoto(grain).save(QString::fromStdString(photo), "jpeg", kQuality) &&
               QImage(64, 48, QImage::Format_RGB32).save(QString::fromStdString(tiny), "jpeg", kQuality);
    });
    if (!made) std::exit(1);
    std::printf("# %s: %dx%d JPEG, quality %d, grain +-%d, %.1f MB\n", name, kWidth, kHeight, kQuality, grain,
                double(std::filesystem::file_size(photo)) / 1e6);

    // Warming up loads the JPEG plug-in and the decoder library in the child.
    const auto warmUp = [&] { LoadPreview(tiny); };
    const auto [preview, full] = Compare([&] { return MeasureOnce(warmUp, [&] { LoadPreview(photo); }); },
                                         [&] {
                                             return MeasureOnce(warmUp, [&] {
                                                 if (QImage(QString::fromStdString(photo)).isNull()) std::_Exit(1);
                                             });
                                         });

    const std::string label = std::string("LoadPreview_") + name + "_6000x4000";
    Report(label, preview.seconds, full.seconds, 3);
    Report(label + "_peak_MiB", preview.peakMiB, full.peakMiB, 3);
    std::filesystem::remove(photo);
}

}  // namespace

int main() {
    const std::string dir = bench::BenchDirectory("bench-preview", std::filesystem::temp_directory_path().string());
    ComparePhoto(dir, "photo", 16);
    ComparePhoto(dir, "coarse_grain", 32);
    std::filesystem::remove_all(dir);
    return 0;
}
