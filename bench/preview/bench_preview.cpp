// The preview of a 24-megapixel camera photo against loading the same file
// at full size into a QImage, and against decoding it at an eighth of its
// width and height (the least a decoder does for it). Prints "<case>
// <project> <baseline> <ratio>" per photo: seconds to the first picture on
// screen (best of a few rounds), then peak resident memory in MiB (the
// highest of the rounds), then the KiB the preview read against the 128 KiB
// a photo with a thumbnail may take. The first picture of a photo with a
// thumbnail is the thumbnail standing in; the picture that replaces it gets
// its own lines, against the full load.
//
// Four photos: one with the fine grain of an ordinary camera photo, one
// with coarse grain, the first written progressive, and the first with a
// camera's Exif block: 40 kB of maker notes and a 160 x 107 thumbnail. A
// preview without a thumbnail cannot skip the decoder's entropy decoding,
// which grows with the file's size, so the coarse one shows the worst case
// of a baseline photo; a progressive one makes the decoder hold every block
// of the picture and pass it once a scan.
//
// Then two hostile files, each refused: the seconds to the refusal against
// decoding the file with Qt's reader at the preview's size, as a loader
// without bounds would. A small progressive picture that repeats one cheap
// scan, and a few hundred bytes whose header claims 46000 x 46000 pixels.
//
// Every load runs in a child process of its own, so that its peak resident
// memory is its own: the child warms up the decoder, resets the kernel's
// high-water mark, loads, and reports the growth above its resident size.
// The photo is made below BENCH_DIR (default: the system's temporary
// directory) and removed afterwards.

#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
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
#include <stop_token>
#include <string>

#include "bench/support/bench_support.h"
#include "testing/jpeg_edits.h"
#include "ui/preview/preview.h"

namespace {

using bench::Report;
using bench::Seconds;

// The preview as the window shows it in the end: the picture, or the
// application's error report raised.
QImage LoadPreview(const std::string& path) { return preview::PictureOrRaise(preview::Load(path)); }

// The first picture the window shows: the thumbnail that stands in for the
// picture while it is read, the load then told to stop; else the picture.
QImage FirstPicture(const std::string& path) {
    std::stop_source stop;
    QImage standIn;
    const preview::Picture picture = preview::Load(path, stop.get_token(), [&](QImage shown) {
        standIn = std::move(shown);
        stop.request_stop();
    });
    return standIn.isNull() ? preview::PictureOrRaise(picture) : standIn;
}

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kQuality = 90;
constexpr int kRounds = 5;
constexpr int kHostileRounds = 1;  // an unbounded decode of a hostile file takes seconds

struct Measure {
    double seconds = 0;
    double peakMiB = 0;
    double readKiB = 0;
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

// The bytes this process has read through read() and its kin so far.
double BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string field;
    double value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") return value;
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
    const double readBefore = BytesRead();
    const double seconds = Seconds(load);
    const double read = BytesRead() - readBefore;
    return {seconds, reset ? double(StatusKB("VmHWM") - before) / 1024 : -1, read / 1024};
}

// The best time and the highest peak over kRounds, each load in a child of
// its own, the two sides taking turns so that a busy moment of the machine
// does not favour one of them.
std::pair<Measure, Measure> Compare(const std::function<Measure()>& project, const std::function<Measure()>& baseline,
                                    int rounds = kRounds) {
    Measure bestProject{1e9, 0};
    Measure bestBaseline{1e9, 0};
    const auto keep = [](Measure& best, const Measure& measure) {
        best.seconds = std::min(best.seconds, measure.seconds);
        best.peakMiB = std::max(best.peakMiB, measure.peakMiB);
        best.readKiB = std::max(best.readKiB, measure.readKiB);
    };
    for (int round = 0; round < rounds; ++round) {
        keep(bestProject, InChild(project));
        keep(bestBaseline, InChild(baseline));
    }
    return {bestProject, bestBaseline};
}

// `picture` as a JPEG file's bytes, at the benchmark's quality. Ends the
// benchmark when it cannot be written.
QByteArray EncodeJpeg(const QImage& picture, bool progressive, int quality = kQuality) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(picture)) std::exit(1);
    return jpeg;
}

bool SaveBytes(const QByteArray& bytes, const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) >= 0;
}

bool SaveJpeg(const QImage& picture, const std::string& path, bool progressive) {
    return SaveBytes(EncodeJpeg(picture, progressive), path);
}

// How a photo of the benchmark is written.
struct Photo {
    const char* name;
    int grain;
    bool progressive = false;
    bool thumbnail = false;
    int quality = kQuality;
};

// The photo as a camera writes it: an Exif block with maker notes and a
// 160 x 107 thumbnail of the photo ahead of the picture.
QByteArray WithCameraThumbnail(const QImage& photo, const Photo& how) {
    constexpr int kMakerNoteBytes = 40'000;
    const QImage thumbnail = photo.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return test::WithExifThumbnail(EncodeJpeg(photo, how.progressive, how.quality), EncodeJpeg(thumbnail, false), 1,
                                   kMakerNoteBytes);
}

// Kilobytes that a preview of a photo with a thumbnail may read.
constexpr double kThumbnailReadKiB = 128;

// A tiny photo whose preview warms up the JPEG plug-in and the decoder
// library in each child before it measures.
std::string WarmUpPhoto(const std::string& dir) {
    const std::string tiny = dir + "/warm-up.jpg";
    if (!std::filesystem::exists(tiny) && !SaveJpeg(QImage(64, 48, QImage::Format_RGB32), tiny, false)) std::exit(1);
    return tiny;
}

// Makes the photo, then measures the preview, the full load of it and its
// decoding at an eighth of its size.
void ComparePhoto(const std::string& dir, const Photo& how) {
    const auto [name, grain, progressive, thumbnail, quality] = how;
    const std::string photo = dir + "/" + name + ".JPG";
    const std::string tiny = WarmUpPhoto(dir);

    // Made in a child, so this process stays small for the children it forks.
    const bool made = InChild<bool>([&] {
        const QImage picture = CameraPhoto(grain);
        return SaveBytes(thumbnail ? WithCameraThumbnail(picture, how) : EncodeJpeg(picture, progressive, quality),
                         photo);
    });
    if (!made) std::exit(1);
    std::printf("# %s: %dx%d %s JPEG, quality %d, grain +-%d, %s, %.1f MB\n", name, kWidth, kHeight,
                progressive ? "progressive" : "baseline", quality, grain,
                thumbnail ? "an Exif thumbnail" : "no thumbnail", double(std::filesystem::file_size(photo)) / 1e6);

    const auto warmUp = [&] { LoadPreview(tiny); };
    const auto preview = [&] { return MeasureOnce(warmUp, [&] { FirstPicture(photo); }); };
    const auto fullLoad = [&] {
        return MeasureOnce(warmUp, [&] {
            if (QImage(QString::fromStdString(photo)).isNull()) std::_Exit(1);
        });
    };
    const auto [ours, full] = Compare(preview, fullLoad);
    const auto [oursAgain, eighth] = Compare(preview, [&] {
        return MeasureOnce(warmUp, [&] {
            QImageReader reader(QString::fromStdString(photo), "jpeg");
            reader.setScaledSize({kWidth / 8, kHeight / 8});
            if (reader.read().isNull()) std::_Exit(1);
        });
    });

    const std::string label = std::string("LoadPreview_") + name + "_6000x4000";
    Report(label, ours.seconds, full.seconds, 3);
    Report(label + "_vs_eighth", std::min(ours.seconds, oursAgain.seconds), eighth.seconds, 3);
    Report(label + "_peak_MiB", ours.peakMiB, full.peakMiB, 3);
    if (thumbnail) {
        Report(label + "_read_KiB", std::max(ours.readKiB, oursAgain.readKiB), kThumbnailReadKiB, 3);
        // The picture that replaces the thumbnail, read and decoded behind it.
        const auto [picture, fullAgain] =
            Compare([&] { return MeasureOnce(warmUp, [&] { LoadPreview(photo); }); }, fullLoad);
        Report(label + "_picture", picture.seconds, fullAgain.seconds, 3);
        Report(label + "_picture_peak_MiB", picture.peakMiB, fullAgain.peakMiB, 3);
    }
    std::filesystem::remove(photo);
}

// Writes the hostile file, then measures the time to its refusal against an
// unbounded decode at the preview's size.
void CompareRefusal(const std::string& dir, const char* name, const QByteArray& bytes) {
    const std::string path = dir + "/" + name + ".jpg";
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    std::printf("# %s: %.1f KB\n", name, double(bytes.size()) / 1e3);
    const std::string tiny = WarmUpPhoto(dir);
    const auto warmUp = [&] { LoadPreview(tiny); };

    const auto refuse = [&] {
        try {
            LoadPreview(path);
        } catch (const EMyException&) {
            return;
        }
        std::fprintf(stderr, "%s was shown\n", name);
        std::_Exit(1);
    };
    const auto decode = [&] {
        QImageReader reader(QString::fromStdString(path), "jpeg");
        reader.setScaledSize({137, 137});
        reader.read();  // grey where the data is missing, or fails: either way the time is spent
    };
    const auto [ours, unbounded] = Compare([&] { return MeasureOnce(warmUp, refuse); },
                                           [&] { return MeasureOnce(warmUp, decode); }, kHostileRounds);
    Report(std::string("LoadPreview_") + name + "_refusal", ours.seconds, unbounded.seconds, 3);
    std::filesystem::remove(path);
}

// A flat grey progressive picture of 1024 x 1024 pixels whose last scan, an
// AC refinement of a few bytes, is repeated until the file has 186 KB.
QByteArray ScanBomb() {
    QImage flat(1024, 1024, QImage::Format_Grayscale8);
    flat.fill(128);
    const QByteArray jpeg = EncodeJpeg(flat, true);
    const qsizetype lastScan = jpeg.size() - jpeg.lastIndexOf("\xFF\xDA");
    return test::WithLastScanRepeated(jpeg, int((186'000 - jpeg.size()) / (lastScan - 2)));
}

// A 16 x 16 photo whose frame header claims 46000 x 46000 pixels.
QByteArray LyingHeader() {
    QImage photo(16, 16, QImage::Format_RGB32);
    photo.fill(qRgb(90, 140, 60));
    return test::WithFrameSize(EncodeJpeg(photo, false), 46000, 46000);
}

}  // namespace

int main() {
    const std::string dir = bench::BenchDirectory("bench-preview", std::filesystem::temp_directory_path().string());
    ComparePhoto(dir, {.name = "photo", .grain = 16});
    ComparePhoto(dir, {.name = "coarse_grain", .grain = 32});
    ComparePhoto(dir, {.name = "progressive", .grain = 16, .progressive = true});
    // As a camera's finest setting writes it: about 15 MB.
    ComparePhoto(dir, {.name = "thumbnail", .grain = 32, .thumbnail = true, .quality = 95});
    CompareRefusal(dir, "scan_bomb", ScanBomb());
    CompareRefusal(dir, "lying_header", LyingHeader());
    std::filesystem::remove_all(dir);
    return 0;
}
