#include "ui/preview/preview.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stop_token>

#include "core/file_system.h"
#include "tests/ui/preview/test_pictures.h"

namespace {

// The preview as the window shows it in the end: the picture, or the
// application's error report raised.
QImage LoadPreview(const std::string& path) { return preview::PictureOrRaise(preview::Load(path)); }

// Both stages of a preview: the thumbnail that stood in while the picture
// was read, if any, then the picture or its failure. `meanwhile` runs once
// the stand-in has come, before the rest of the file is read.
struct Stages {
    std::optional<QImage> standIn;
    preview::Picture picture;
};
Stages LoadStages(const std::string& path, const std::function<void()>& meanwhile = {}) {
    std::optional<QImage> standIn;
    preview::Picture picture = preview::Load(path, {}, [&](QImage shown) {
        standIn = std::move(shown);
        if (meanwhile) meanwhile();
    });
    return {std::move(standIn), std::move(picture)};
}

// The stand-in alone: the load is told to stop once it has come.
std::optional<QImage> StandIn(const std::string& path) {
    std::stop_source stop;
    std::optional<QImage> standIn;
    const preview::Picture picture = preview::Load(path, stop.get_token(), [&](QImage shown) {
        standIn = std::move(shown);
        stop.request_stop();
    });
    if (standIn) EXPECT_EQ(picture.result(), core::Result(preview::kCancelled)) << path;
    return standIn;
}

using test::Encode;
using test::Halves;

TEST(FormatOfExtension, TakesTheFiveExtensionsExactlyAsWritten) {
    for (const char* ext : {"JPG", "jpg", "jpeg", "bmp", "BMP"})
        EXPECT_TRUE(preview::FormatOfExtension(ext).has_value()) << ext;
    for (const char* ext : {"JPEG", "Jpg", "jPg", "Bmp", "gif", "png", "", "jpg ", ".jpg", "jp"}) {
        EXPECT_FALSE(preview::FormatOfExtension(ext).has_value()) << '"' << ext << '"';
    }
}

// One rule decides both whether a file gets a preview and which decoder
// reads it: the text after the first dot of the file name.
TEST(FormatOf, TakesTheTextAfterTheFirstDotOfTheFileName) {
    using preview::Format;
    const std::pair<const char*, std::optional<Format>> paths[] = {
        {"/pics/IMG_0001.JPG", Format::Jpeg}, {"photo.jpeg", Format::Jpeg},
        {"/a.b/scan.BMP", Format::Bitmap},    {"/pics/photo.JPEG", std::nullopt},
        {"photo.Jpg", std::nullopt},          {"/pics/beach.2024.jpg", std::nullopt},  // its extension is "2024.jpg"
        {"/pics.jpg/README", std::nullopt},   {"/pics/.jpg", Format::Jpeg},
        {"/pics/jpg", std::nullopt},
    };
    for (const auto& [path, format] : paths) EXPECT_EQ(preview::FormatOf(path), format) << path;
}

enum class Side { Left, Right, Top, Bottom };

// The colour at the middle of one half of the picture.
QRgb Middle(const QImage& picture, Side side) {
    const int w = picture.width();
    const int h = picture.height();
    switch (side) {
        case Side::Left:
            return picture.pixel(w / 4, h / 2);
        case Side::Right:
            return picture.pixel(3 * w / 4, h / 2);
        case Side::Top:
            return picture.pixel(w / 2, h / 4);
        case Side::Bottom:
            return picture.pixel(w / 2, 3 * h / 4);
    }
    return 0;
}

Side Opposite(Side side) {
    switch (side) {
        case Side::Left:
            return Side::Right;
        case Side::Right:
            return Side::Left;
        case Side::Top:
            return Side::Bottom;
        case Side::Bottom:
            return Side::Top;
    }
    return side;
}

bool IsBlue(QRgb colour) { return qBlue(colour) > 190 && qRed(colour) < 70 && qGreen(colour) < 70; }
bool IsRed(QRgb colour) { return qRed(colour) > 190 && qBlue(colour) < 70 && qGreen(colour) < 70; }

void ExpectBlueAt(const QImage& preview, Side side) {
    EXPECT_TRUE(IsBlue(Middle(preview, side))) << std::hex << Middle(preview, side);
    EXPECT_TRUE(IsRed(Middle(preview, Opposite(side)))) << std::hex << Middle(preview, Opposite(side));
}

// How the test picture is written: Halves() of the given size, encoded as
// the name's extension says; the last three by the JPEG library: CMYK, luma
// at four times the colour planes' width (4:1:1), and progressive with the
// colour planes at full resolution.
enum class Variant { Plain, Progressive, Grey, Palette, TrailingBytes, Cmyk, Sampling411, FullColourProgressive };

struct Picture {
    std::string name;
    QSize size;
    Variant variant;
    QSize preview;
};

void PrintTo(const Picture& picture, std::ostream* out) { *out << picture.name; }

QByteArray Content(const Picture& picture) {
    const bool bitmap = picture.name.ends_with(".bmp") || picture.name.ends_with(".BMP");
    const char* format = bitmap ? "bmp" : "jpeg";
    switch (picture.variant) {
        case Variant::Plain:
            return Encode(Halves(picture.size), format);
        case Variant::Progressive:
            return Encode(Halves(picture.size), format, /*progressive=*/true);
        case Variant::Grey:
            return Encode(Halves(picture.size, QImage::Format_Grayscale8), format);
        case Variant::Palette:
            return Encode(Halves(picture.size, QImage::Format_Indexed8), format);
        case Variant::TrailingBytes:  // as some cameras append data after the picture
            return Encode(Halves(picture.size), format) + QByteArray(5000, '\0');
        case Variant::Cmyk:
            return test::EncodeJpeg({.size = picture.size, .colour = test::JpegRecipe::Colour::Cmyk});
        case Variant::Sampling411:
            return test::EncodeJpeg({.size = picture.size, .sampling = {{4, 1}, {1, 1}, {1, 1}}});
        case Variant::FullColourProgressive:
            return test::EncodeJpeg({.size = picture.size, .sampling = {{1, 1}, {1, 1}, {1, 1}}, .progressive = true});
    }
    return {};
}

class LoadPreviewOfAPicture : public testing::TestWithParam<Picture> {};

TEST_P(LoadPreviewOfAPicture, GivesThePictureAtItsFittedSize) {
    const Picture& picture = GetParam();
    const QImage preview = LoadPreview(test::WriteFile(test::ScratchDir(), picture.name, Content(picture)));
    ASSERT_EQ(preview.size(), picture.preview);
    if (picture.variant == Variant::Grey) {
        EXPECT_LT(qGray(Middle(preview, Side::Left)) + 20, qGray(Middle(preview, Side::Right)));
    } else if (preview.width() > 1) {
        ExpectBlueAt(preview, Side::Left);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LoadPreviewOfAPicture,
    testing::Values(Picture{"landscape.jpg", {640, 480}, Variant::Plain, {137, 102}},
                    Picture{"portrait.JPG", {480, 640}, Variant::Plain, {102, 137}},
                    Picture{"square.jpeg", {300, 300}, Variant::Plain, {137, 137}},
                    Picture{"small.jpg", {100, 50}, Variant::Plain, {137, 68}},
                    Picture{"camera.jpg", {3072, 2048}, Variant::Plain, {137, 91}},
                    Picture{"progressive.jpg", {2048, 3072}, Variant::Progressive, {91, 137}},
                    Picture{"grey.jpg", {640, 480}, Variant::Grey, {137, 102}},
                    Picture{"appended.jpg", {640, 480}, Variant::TrailingBytes, {137, 102}},
                    Picture{"\xff\xfe not UTF-8.jpg", {640, 480}, Variant::Plain, {137, 102}},
                    Picture{"bitmap.bmp", {640, 480}, Variant::Plain, {137, 102}},
                    Picture{"palette.BMP", {480, 640}, Variant::Palette, {102, 137}},
                    Picture{"sliver.bmp", {2, 1000}, Variant::Plain, {1, 137}},
                    Picture{"wide sliver.jpg", {1400, 5}, Variant::Plain, {137, 1}},
                    Picture{"wide sliver.bmp", {1400, 5}, Variant::Plain, {137, 1}},
                    Picture{"cmyk.jpg", {640, 480}, Variant::Cmyk, {137, 102}},
                    Picture{"4-1-1.jpg", {640, 480}, Variant::Sampling411, {137, 102}},
                    // the most that a preview is promised
                    Picture{"50 megapixels.jpg", {8192, 6144}, Variant::FullColourProgressive, {137, 102}}),
    [](const auto& info) { return std::to_string(info.index); });

// A camera stores the picture as its sensor saw it and tags how to turn it;
// a 400 x 200 picture with its blue half on the left, tagged...
struct Orientation {
    int tag;
    QSize preview;
    Side blue;
};

void PrintTo(const Orientation& orientation, std::ostream* out) { *out << "orientation " << orientation.tag; }

class LoadPreviewOfATaggedPhoto : public testing::TestWithParam<Orientation> {};

TEST_P(LoadPreviewOfATaggedPhoto, ShowsItUprightAndFitsTheUprightSize) {
    const auto [tag, size, blue] = GetParam();
    const QByteArray photo = test::WithOrientation(Encode(Halves({400, 200}), "jpeg"), tag);
    const QImage preview = LoadPreview(test::WriteFile(test::ScratchDir(), "photo.jpg", photo));
    EXPECT_EQ(preview.size(), size);
    ExpectBlueAt(preview, blue);
}

INSTANTIATE_TEST_SUITE_P(Tags, LoadPreviewOfATaggedPhoto,
                         testing::Values(Orientation{1, {137, 68}, Side::Left},     // as stored
                                         Orientation{3, {137, 68}, Side::Right},    // upside down
                                         Orientation{6, {68, 137}, Side::Top},      // turned a quarter right
                                         Orientation{8, {68, 137}, Side::Bottom}),  // turned a quarter left
                         [](const auto& info) { return "tag" + std::to_string(info.param.tag); });

// Cameras write maker notes and a thumbnail into the Exif block, which comes
// before the frame header and is larger than any read buffer.
TEST(LoadPreviewOfATaggedPhoto, ReadsTheFrameAndTheTagBehindALargeExifBlock) {
    const QByteArray photo = test::WithOrientation(Encode(Halves({400, 200}), "jpeg"), 6, 60000);
    ASSERT_GT(photo.size(), 60000);
    const QImage preview = LoadPreview(test::WriteFile(test::ScratchDir(), "camera.JPG", photo));
    EXPECT_EQ(preview.size(), QSize(68, 137));
    ExpectBlueAt(preview, Side::Top);
}

// ---- The picture's own thumbnail ----

// Halves() with its colours inverted: yellow on the left, cyan on the right,
// so that a test can tell the thumbnail from the picture.
QImage InvertedHalves(QSize size) {
    QImage picture = Halves(size);
    picture.invertPixels();
    return picture;
}

bool IsYellow(QRgb colour) { return qRed(colour) > 190 && qGreen(colour) > 190 && qBlue(colour) < 70; }

// A 1200 x 800 photo, its preview 137 x 91, carrying a thumbnail...
TEST(LoadPreviewOfAPhotoWithAThumbnail, ShowsTheThumbnailOnlyWhenItHasThePhotosShapeAndTheSize) {
    const std::string dir = test::ScratchDir();
    const QByteArray photo = Encode(Halves({1200, 800}), "jpeg");
    const auto thumbnail = [](QSize size) { return Encode(InvertedHalves(size), "jpeg"); };
    const struct {
        const char* what;
        QByteArray thumbnail;
        bool shown;
    } cases[] = {
        {"of the same shape", thumbnail({192, 128}), true},
        {"0.3 % wider", thumbnail({160, 107}), true},
        {"0.5 % narrower", thumbnail({200, 134}), true},
        {"1.2 % narrower", thumbnail({200, 135}), false},
        {"4:3, with bars", thumbnail({160, 120}), false},
        {"just larger than the preview", thumbnail({138, 92}), true},
        {"smaller than the preview", thumbnail({135, 90}), false},
        {"cut short", thumbnail({192, 128}).left(300), false},
        {"a bitmap", Encode(InvertedHalves({192, 128}), "bmp").left(60000), false},
        {"claiming 4500 x 3000 pixels", test::WithFrameSize(thumbnail({192, 128}), 4500, 3000), false},
        {"with 101 scans",
         test::WithLastScanRepeated(Encode(InvertedHalves({192, 128}), "jpeg", /*progressive=*/true), 91), false},
        {"with 100 scans",
         test::WithLastScanRepeated(Encode(InvertedHalves({192, 128}), "jpeg", /*progressive=*/true), 90), true},
    };
    for (const auto& [what, small, shown] : cases) {
        const std::string path = test::WriteFile(dir, "photo.JPG", test::WithExifThumbnail(photo, small));
        const auto [standIn, picture] = LoadStages(path);
        ASSERT_EQ(standIn.has_value(), shown) << what;
        if (standIn) {
            EXPECT_EQ(standIn->size(), QSize(137, 91)) << what;
            EXPECT_TRUE(IsYellow(Middle(*standIn, Side::Left))) << what;
        }
        // The picture follows, whatever stood in for it.
        ASSERT_TRUE(picture.ok()) << what;
        EXPECT_EQ(picture.value().size(), QSize(137, 91)) << what;
        EXPECT_TRUE(IsBlue(Middle(picture.value(), Side::Left))) << what;
    }
}

// A blue photo whose red thumbnail an editor left stale, and the same photo
// cut short, as a copy from a card that did not finish: the thumbnail stands
// in for each, and the picture has the last word.
TEST(LoadPreviewOfAPhotoWithAThumbnail, ThePictureFollowsTheThumbnailThatStandsInForIt) {
    const std::string dir = test::ScratchDir();
    QImage blue(640, 480, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray photo = test::WithExifThumbnail(Encode(blue, "jpeg"), Encode(red, "jpeg"));
    const std::pair<const char*, QByteArray> files[] = {
        {"stale.jpg", photo},
        {"cut.jpg", photo.left(photo.size() * 6 / 10)},
    };
    for (const auto& [name, content] : files) {
        const auto [standIn, picture] = LoadStages(test::WriteFile(dir, name, content));
        ASSERT_TRUE(standIn) << name;
        EXPECT_TRUE(IsRed(standIn->pixel(68, 51))) << name;
        if (content == photo) {
            ASSERT_TRUE(picture.ok()) << name;
            EXPECT_TRUE(IsBlue(picture.value().pixel(68, 51))) << name;
        } else {
            EXPECT_EQ(picture.result(), core::Result(preview::kDamaged)) << name;
        }
    }
}

// A photo that changes length while it is read, after its first blocks:
// the picture is made from the bytes read, as long as the file was when it
// was opened at most.
TEST(LoadPreviewOfAPhotoWithAThumbnail, TakesThePictureFromTheBytesReadWhenTheFileChangesLength) {
    const std::string dir = test::ScratchDir();
    // Grain, so that the picture's data reaches well past the first read.
    QImage grainy = Halves({1600, 1200});
    for (int y = 0; y < grainy.height(); ++y) {
        for (int x = 0; x < grainy.width(); ++x) {
            const QRgb colour = grainy.pixel(x, y);
            const int grain = std::rand() % 32;
            grainy.setPixel(x, y, qRgb(qRed(colour) ^ grain, qGreen(colour) ^ grain, qBlue(colour) ^ grain));
        }
    }
    const QByteArray photo =
        test::WithExifThumbnail(Encode(grainy, "jpeg"), Encode(InvertedHalves({160, 120}), "jpeg"));
    ASSERT_GT(photo.size(), 400'000);
    const QByteArray trailer(200'000, '\x5A');  // as some cameras pad their files
    const struct {
        const char* what;
        QByteArray content;
        std::function<void(const std::string& path)> change;
        bool shown;
    } cases[] = {
        {"grows", photo,
         [&](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::app).write(trailer.constData(), trailer.size());
         },
         true},
        {"loses what follows the picture", photo + trailer,
         [&](const std::string& path) { std::filesystem::resize_file(path, std::uintmax_t(photo.size())); }, true},
        {"is cut short", photo,
         [&](const std::string& path) { std::filesystem::resize_file(path, std::uintmax_t(photo.size() * 6 / 10)); },
         false},
    };
    for (const auto& [what, content, change, shown] : cases) {
        const std::string path = test::WriteFile(dir, "photo.jpg", content);
        const auto [standIn, picture] = LoadStages(path, [&] { change(path); });
        ASSERT_TRUE(standIn) << what;
        if (shown) {
            ASSERT_TRUE(picture.ok()) << what << ": " << picture.result().error();
            EXPECT_EQ(picture.value().size(), QSize(137, 102)) << what;
            ExpectBlueAt(picture.value(), Side::Left);
        } else {
            EXPECT_EQ(picture.result(), core::Result(preview::kDamaged)) << what;
        }
    }
}

// The orientation tag counts only as the standard writes it, a SHORT: one of
// another type is taken for no tag, by the thumbnail and by the picture.
TEST(LoadPreviewOfAPhotoWithAThumbnail, IgnoresAnOrientationTagOfTheWrongType) {
    const std::string dir = test::ScratchDir();
    const QByteArray photo = Encode(Halves({400, 200}), "jpeg");
    const QByteArray thumbnail = Encode(InvertedHalves({200, 100}), "jpeg");
    constexpr int kShort = 3;
    constexpr int kLong = 4;
    constexpr int kSignedShort = 8;  // the same two bytes as a SHORT
    const struct {
        int type;
        QSize size;
        Side blue;
        Side yellow;
    } cases[] = {
        {kShort, {68, 137}, Side::Top, Side::Top},  // a quarter turn right
        {kLong, {137, 68}, Side::Left, Side::Left},
        {kSignedShort, {137, 68}, Side::Left, Side::Left},
    };
    for (const auto& [type, size, blue, yellow] : cases) {
        const std::string path =
            test::WriteFile(dir, "photo.jpg", test::WithExifThumbnail(photo, thumbnail, 6, 0, type));
        const auto [standIn, picture] = LoadStages(path);
        ASSERT_TRUE(standIn) << "type " << type;
        EXPECT_EQ(standIn->size(), size) << "type " << type;
        EXPECT_TRUE(IsYellow(Middle(*standIn, yellow))) << "type " << type;
        ASSERT_TRUE(picture.ok()) << "type " << type;
        EXPECT_EQ(picture.value().size(), size) << "type " << type;
        ExpectBlueAt(picture.value(), blue);
    }
}

// The four quarters of the picture in four colours, so that a test can tell
// every way it may be turned.
QImage Quarters(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            picture.setPixel(
                x, y,
                y < h ? (x < w ? qRgb(0, 0, 255) : qRgb(255, 0, 0)) : (x < w ? qRgb(0, 255, 0) : qRgb(255, 255, 255)));
        }
    }
    return picture;
}

// Whether the colours differ by at most `levels` in every channel, alpha too.
bool Near(QRgb one, QRgb other, int levels = 59) {
    return std::abs(qRed(one) - qRed(other)) <= levels && std::abs(qGreen(one) - qGreen(other)) <= levels &&
           std::abs(qBlue(one) - qBlue(other)) <= levels && std::abs(qAlpha(one) - qAlpha(other)) <= levels;
}

// The thumbnail is turned as the picture is: its preview shows the same
// quarters where the picture's decoded preview shows them, in the inverted
// colours of the thumbnail, for each of the eight orientation tags.
TEST(LoadPreviewOfAPhotoWithAThumbnail, TurnsTheThumbnailAsThePicture) {
    const std::string dir = test::ScratchDir();
    const QByteArray photo = Encode(Quarters({300, 200}), "jpeg");
    QImage small = Quarters({150, 100});
    small.invertPixels();
    const QByteArray thumbnail = Encode(small, "jpeg");
    for (int tag = 1; tag <= 8; ++tag) {
        const QImage decoded = LoadPreview(test::WriteFile(dir, "decoded.jpg", test::WithOrientation(photo, tag)));
        const QImage shown =
            StandIn(test::WriteFile(dir, "shown.jpg", test::WithExifThumbnail(photo, thumbnail, tag))).value();
        ASSERT_EQ(shown.size(), decoded.size()) << "tag " << tag;
        for (const auto& [x, y] : {std::pair{1, 1}, {3, 1}, {1, 3}, {3, 3}}) {
            const QPoint at(x * shown.width() / 4, y * shown.height() / 4);
            EXPECT_TRUE(Near(shown.pixel(at), ~decoded.pixel(at) | 0xFF000000))
                << "tag " << tag << " at " << x << "," << y << std::hex << ": " << shown.pixel(at) << " against "
                << decoded.pixel(at);
        }
    }
}

// The Exif segment's length field, big-endian.
QByteArray Length(int length) { return QByteArray(1, char(length >> 8)) + char(length & 0xFF); }

// Only the file's first blocks are read for the stand-in: a thumbnail behind
// 60 kB of other segments is found, and the picture's data past them is not
// needed.
TEST(LoadPreviewOfAPhotoWithAThumbnail, NeedsOnlyTheFilesFirstBlocks) {
    const std::string dir = test::ScratchDir();
    const QByteArray photo = Encode(Halves({1200, 800}), "jpeg");
    const QByteArray withThumbnail = test::WithExifThumbnail(photo, Encode(InvertedHalves({192, 128}), "jpeg"));
    const QByteArray other = QByteArray("\xFF\xE2", 2) + Length(60000) + QByteArray(59998, '\x11');
    const std::pair<const char*, QByteArray> files[] = {
        {"behind.jpg", withThumbnail.left(2) + other + withThumbnail.mid(2)},
        {"picture cut short.jpg", withThumbnail.left(withThumbnail.size() - 500)},
    };
    for (const auto& [name, content] : files) {
        const auto standIn = StandIn(test::WriteFile(dir, name, content));
        ASSERT_TRUE(standIn) << name;
        EXPECT_TRUE(IsYellow(Middle(*standIn, Side::Left))) << name;
    }
}

void ExpectCannotBeShown(const std::string& path) {
    try {
        LoadPreview(path);
        ADD_FAILURE() << path << " gave a preview";
    } catch (const EMyException& error) {
        EXPECT_STREQ(error.what(), "Image cannot be shown") << path;
    }
}

TEST(LoadPreview, RaisesForFilesThatHoldNoPictureOfTheirKind) {
    const std::string dir = test::ScratchDir();
    const QByteArray jpeg = Encode(Halves({640, 480}), "jpeg");
    const QByteArray bitmap = Encode(Halves({640, 480}), "bmp");
    QByteArray noise(20000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char(std::rand());

    const std::pair<const char*, QByteArray> files[] = {
        {"half.jpg", jpeg.left(jpeg.size() / 2)},
        {"header only.jpg", jpeg.left(600)},
        {"noise.jpg", noise},
        {"empty.jpg", {}},
        {"empty.bmp", {}},
        {"last row missing.bmp", bitmap.left(bitmap.size() - 10)},
        {"half.bmp", bitmap.left(bitmap.size() / 2)},
        {"png inside.jpg", Encode(Halves({64, 64}), "png")},
        {"jpeg inside.bmp", jpeg},
        {"bitmap inside.JPG", bitmap},
        {"valid but not eligible.png", Encode(Halves({64, 64}), "png")},
        {"no extension", jpeg},
    };
    for (const auto& [name, content] : files) ExpectCannotBeShown(test::WriteFile(dir, name, content));
}

TEST(LoadPreview, RaisesForFilesThatCannotBeRead) {
    const std::string dir = test::ScratchDir();
    std::filesystem::create_directory(dir + "/folder.jpg");
    ExpectCannotBeShown(dir + "/absent.jpg");
    ExpectCannotBeShown(dir + "/folder.jpg");
}

// A pipe or a device named like a picture is never opened: opening a pipe
// for reading would wait for a writer or wake one, and a device may start
// working when opened. Whatever opens them shows in their inotify events.
TEST(LoadPreview, RaisesForAPipeOrADeviceWithoutOpeningIt) {
    const std::string dir = test::ScratchDir();
    const std::string pipe = dir + "/pipe.jpg";
    const std::string device = dir + "/device.JPG";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::vector<std::string> paths{pipe};
    // The memory device that reads as zeros, as /dev/zero is; only root may
    // make one.
    if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0) {
        paths.push_back(device);
    } else if (std::getenv("CI") != nullptr) {
        ADD_FAILURE() << "no device node: " << std::strerror(errno);
    }
    const core::UniqueFd events(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(events);
    for (const std::string& path : paths) {
        ASSERT_GE(::inotify_add_watch(events.get(), path.c_str(), IN_OPEN | IN_ACCESS), 0) << path;
        const preview::Picture outcome = preview::Load(path);
        EXPECT_EQ(outcome.result(), core::Result(preview::kNotARegularFile)) << path;
    }
    alignas(inotify_event) char buffer[4096];
    EXPECT_EQ(::read(events.get(), buffer, sizeof buffer), -1) << "a pipe or device was opened";
    EXPECT_EQ(errno, EAGAIN);
}

// Headers that claim far more pixels than their data can hold, and a
// picture whose components never get their DC coefficients: the decoder
// would fill the missing part with grey.
TEST(LoadPreview, RaisesForAJpegWhoseDataCannotBeWhole) {
    const std::string dir = test::ScratchDir();
    const QByteArray jpeg = Encode(Halves({16, 16}), "jpeg");
    const QByteArray progressive = Encode(Halves({64, 64}), "jpeg", true);
    const std::pair<const char*, QByteArray> files[] = {
        {"lying header.jpg", test::WithFrameSize(jpeg, 46000, 46000)},
        {"lying progressive header.jpg", test::WithFrameSize(progressive, 46000, 46000)},
        {"lying grey header.jpg",
         test::WithFrameSize(Encode(Halves({16, 16}, QImage::Format_Grayscale8), "jpeg"), 46000, 46000)},
        {"lying header, 1 MB of it.jpg", test::WithFrameSize(Encode(Halves({2000, 2000}), "jpeg"), 46000, 46000)},
        {"no DC scan.jpg", test::WithoutFirstScan(progressive)},
    };
    for (const auto& [name, content] : files) ExpectCannotBeShown(test::WriteFile(dir, name, content));
}

// Files as cameras, scanners and copies leave them, judged by the picture:
// shown where every row of it decodes from the file's data (an end marker
// missing, stray bytes between segments), refused where rows were lost or
// cannot be decoded. Halves() of 640 x 480, as Qt writes it...
TEST(LoadPreview, ShowsAJpegWhoseEveryRowDecodesAndRaisesForOneThatLostRows) {
    const std::string dir = test::ScratchDir();
    const QByteArray jpeg = Encode(Halves({640, 480}), "jpeg");
    const QByteArray progressive = Encode(Halves({640, 480}), "jpeg", /*progressive=*/true);
    const QByteArray restarts = test::EncodeJpeg({.size = {640, 480}, .restarts = true});  // after every unit
    QByteArray stray = jpeg;
    stray.insert(stray.indexOf("\xFF\xDA"), QByteArray(7, '\x5A'));
    const struct {
        const char* name;
        QByteArray content;
        bool shown;
    } files[] = {
        {"without its end marker.jpg", jpeg.left(jpeg.size() - 2), true},
        {"progressive, without its end marker.jpg", progressive.left(progressive.size() - 2), true},
        {"with stray bytes before its scan.jpg", stray, true},
        // The decoder warns "premature end of data segment" and fills the
        // rest with grey.
        {"the data of its scan ending early.jpg", test::WithFirstScanShortened(jpeg, 1000), false},
        // A restart marker out of order: the decoder shifts the rows after it.
        {"a block of its data lost.jpg", test::WithoutRestartInterval(restarts, 600), false},
        {"cut short.jpg", jpeg.left(jpeg.size() * 6 / 10), false},
        {"progressive, cut before its last scan.jpg", progressive.left(progressive.lastIndexOf("\xFF\xDA")), false},
    };
    for (const auto& [name, content, shown] : files) {
        const std::string path = test::WriteFile(dir, name, content);
        if (!shown) {
            ExpectCannotBeShown(path);
            continue;
        }
        const preview::Picture picture = preview::Load(path);
        if (!picture.ok()) {
            ADD_FAILURE() << name << " was refused";
            continue;
        }
        EXPECT_EQ(picture.value().size(), QSize(137, 102)) << name;
        ExpectBlueAt(picture.value(), Side::Left);
    }
}

// A bitmap of 64 x 48 pixels, white above and this colour below, which
// channels of 5 bits hold within a level.
constexpr QRgb kBelow = qRgb(197, 66, 132);

QImage WhiteAbove(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(kBelow);
    for (int y = 0; y < size.height() / 2; ++y) {
        for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, qRgb(255, 255, 255));
    }
    return picture;
}

// Screenshot and scanning programs store rows from the top down; 16 bits a
// pixel keep 5 or 6 bits a channel, which the preview shows in their full
// range: white as white.
TEST(LoadPreview, ShowsABitmapOfEveryLayoutUprightInItsFullColours) {
    const std::string dir = test::ScratchDir();
    const struct {
        const char* name;
        test::BitmapRecipe recipe;
    } files[] = {
        {"bottom up.bmp", {.bits = 24}},
        {"top down, 1 bit.bmp", {.bits = 1, .topDown = true}},
        {"top down, 8 bits.bmp", {.bits = 8, .topDown = true}},
        {"top down, 24 bits.bmp", {.bits = 24, .topDown = true}},
        {"top down, 32 bits with alpha.bmp", {.bits = 32, .topDown = true}},
        {"16 bits, 5-5-5.bmp", {.bits = 16}},
        {"16 bits, 5-6-5.bmp", {.bits = 16, .bitfields = true}},
        {"16 bits, 5-6-5, top down.bmp", {.bits = 16, .topDown = true, .bitfields = true}},
    };
    const QImage picture = WhiteAbove({64, 48});
    for (const auto& [name, recipe] : files) {
        const preview::Picture preview = preview::Load(test::WriteFile(dir, name, test::EncodeBitmap(picture, recipe)));
        if (!preview.ok() || preview.value().size() != QSize(137, 102)) {
            ADD_FAILURE() << name << (preview.ok() ? " was shown at another size" : " was refused");
            continue;
        }
        const QRgb above = Middle(preview.value(), Side::Top);
        const QRgb below = Middle(preview.value(), Side::Bottom);
        EXPECT_TRUE(Near(above, qRgb(255, 255, 255), 2)) << name << std::hex << ": " << above;
        EXPECT_TRUE(Near(below, kBelow, 2)) << name << std::hex << ": " << below;
    }
}

// A progressive picture that repeats a cheap scan keeps the decoder busy in
// proportion to its scans times its blocks, without showing more: refused,
// while the picture it was made from is shown. A small one is refused for
// its scans alone (Qt writes ten for colour).
TEST(LoadPreview, RaisesForAJpegThatRepeatsAScan) {
    const std::string dir = test::ScratchDir();
    using Colour = test::JpegRecipe::Colour;
    const QByteArray big =
        test::EncodeJpeg({.size = {4096, 4096}, .colour = Colour::Grey, .progressive = true, .flat = true});
    const QByteArray small = Encode(Halves({64, 64}), "jpeg", true);
    const struct {
        const char* name;
        QByteArray content;
        bool shown;
    } files[] = {
        {"big.jpg", big, true},
        {"big, a scan 94 times more.jpg", test::WithLastScanRepeated(big, 94), false},  // 100 scans
        {"small.jpg", small, true},
        {"small, 100 scans.jpg", test::WithLastScanRepeated(small, 90), true},  // the most a JPEG may have
        {"small, 101 scans.jpg", test::WithLastScanRepeated(small, 91), false},
        {"small, 1000 scans.jpg", test::WithLastScanRepeated(small, 990), false},
        {"small, a scan 2000 times more.jpg", test::WithLastScanRepeated(small, 2000), false},
    };
    for (const auto& [name, content, shown] : files) {
        const std::string path = test::WriteFile(dir, name, content);
        if (shown) {
            EXPECT_NO_THROW(LoadPreview(path)) << name;
        } else {
            ExpectCannotBeShown(path);
        }
    }
}

// The decoder holds every block of a progressive picture, 128 bytes each:
// 320 MiB for 2560 x 1024 blocks of grey.
TEST(LoadPreview, ShowsAProgressivePictureUpToTheMemoryBoundAndRaisesBeyondIt) {
    const std::string dir = test::ScratchDir();
    const QImage atTheBound = LoadPreview(test::WriteFile(dir, "at.jpg", test::FlatProgressiveJpeg({20480, 8192})));
    ASSERT_EQ(atTheBound.size(), QSize(137, 54));
    EXPECT_EQ(qGray(atTheBound.pixel(68, 27)), 128);
    // One more row of blocks.
    ExpectCannotBeShown(test::WriteFile(dir, "beyond.jpg", test::FlatProgressiveJpeg({20480, 8200})));
}

// A picture padded with zero bytes (sparse, so cheap) to the size bound of
// its kind, and one byte beyond it.
TEST(LoadPreview, ShowsAFileUpToTheSizeBoundAndRaisesBeyondIt) {
    const std::string dir = test::ScratchDir();
    const struct {
        const char* name;
        QByteArray content;
        std::uintmax_t bound;
    } kinds[] = {
        {"photo.jpg", Encode(Halves({64, 64}), "jpeg"), std::uintmax_t{64} << 20},
        {"bitmap.bmp", Encode(Halves({64, 64}), "bmp"), std::uintmax_t{129} << 20},
    };
    for (const auto& [name, content, bound] : kinds) {
        const std::string path = test::WriteFile(dir, name, content);
        std::filesystem::resize_file(path, bound);
        EXPECT_EQ(LoadPreview(path).size(), QSize(137, 137)) << name;
        std::filesystem::resize_file(path, bound + 1);
        ExpectCannotBeShown(path);
    }
}

// The decoder is the one the extension names, and the content must match it.
TEST(LoadFromBytes, ReadsTheContentAsTheFormatSays) {
    using preview::Format;
    const QByteArray jpeg = Encode(Halves({64, 32}), "jpeg");
    const QByteArray bitmap = Encode(Halves({64, 32}), "bmp");
    EXPECT_EQ(preview::LoadFromBytes(jpeg, Format::Jpeg).value().size(), QSize(137, 68));
    EXPECT_EQ(preview::LoadFromBytes(bitmap, Format::Bitmap).value().size(), QSize(137, 68));
    EXPECT_EQ(preview::LoadFromBytes(jpeg, Format::Bitmap).result(), core::Result(preview::kDamaged));
    EXPECT_EQ(preview::LoadFromBytes(bitmap, Format::Jpeg).result(), core::Result(preview::kDamaged));
}

TEST(Load, TellsWhyAFileGetsNoPreview) {
    const std::string dir = test::ScratchDir();
    const QByteArray jpeg = Encode(Halves({64, 32}), "jpeg");
    std::filesystem::create_directory(dir + "/folder.jpg");
    const std::pair<std::string, int> files[] = {
        {test::WriteFile(dir, "photo.JPEG", jpeg), preview::kNotAPreviewFile},
        {test::WriteFile(dir, "beach.2024.jpg", jpeg), preview::kNotAPreviewFile},
        {dir + "/absent.jpg", ENOENT},
        {dir + "/folder.jpg", preview::kNotARegularFile},
        {test::WriteFile(dir, "half.jpg", jpeg.left(jpeg.size() / 2)), preview::kDamaged},
    };
    for (const auto& [path, failure] : files) {
        const preview::Picture outcome = preview::Load(path);
        ASSERT_FALSE(outcome.ok()) << path;
        EXPECT_EQ(outcome.result(), core::Result(failure)) << path;
    }
}

// Loads the picture in a process whose address space is capped, so that a
// fault here fails the test instead of the machine, and ends it with 0 when
// the picture raised EMyException.
[[noreturn]] void LoadWithCappedMemory(const std::string& path) {
    constexpr rlim_t cap = rlim_t{2} << 30;
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    try {
        LoadPreview(path);
    } catch (const EMyException&) {
        std::_Exit(0);
    }
    std::_Exit(1);
}

// The bitmap with the width and height of its info header replaced.
QByteArray WithBitmapSize(QByteArray bitmap, qint32 width, qint32 height) {
    constexpr int widthOffset = 18;
    constexpr int heightOffset = 22;
    for (int i = 0; i < 4; ++i) {
        bitmap[widthOffset + i] = char(width >> (8 * i) & 0xFF);
        bitmap[heightOffset + i] = char(height >> (8 * i) & 0xFF);
    }
    return bitmap;
}

// Headers that claim 60000 x 60000 pixels over a few kilobytes of data.
TEST(LoadPreview, RaisesWithoutExhaustingMemoryForAbsurdPictureSizes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: a capped address space cannot hold it";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = test::ScratchDir();
    const QByteArray jpeg = Encode(Halves({64, 64}), "jpeg");
    const QByteArray progressive = Encode(Halves({64, 64}), "jpeg", true);
    const QByteArray bitmap = Encode(Halves({64, 64}), "bmp");
    const std::string paths[] = {
        test::WriteFile(dir, "baseline.jpg", test::WithFrameSize(jpeg, 60000, 60000)),
        test::WriteFile(dir, "progressive.jpg", test::WithFrameSize(progressive, 60000, 60000)),
        test::WriteFile(dir, "bitmap.bmp", WithBitmapSize(bitmap, 60000, 60000)),
    };
    for (const std::string& path : paths) {
        EXPECT_EXIT(LoadWithCappedMemory(path), testing::ExitedWithCode(0), "") << path;
    }
}

}  // namespace
