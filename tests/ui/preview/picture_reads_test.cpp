// How the preview reads a picture's file, seen through the file system it
// reads it with: in steps, stopping once it is no longer wanted, and from
// the bytes the file still held when it shrank meanwhile.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <stop_token>
#include <string>
#include <vector>

#include "testing/forwarding_file_system.h"
#include "tests/core/test_support.h"
#include "tests/ui/preview/test_pictures.h"
#include "ui/preview/preview.h"

namespace {

// The system's file system, watching the reads of files: it notes how many
// bytes each read asks for, runs `beforeRead` before each read reaches the
// file, and gives at most `mostAtOnce` bytes a read.
class WatchedReads final : public test::ForwardingFileSystem {
public:
    std::vector<std::size_t> asked;
    std::function<void(std::size_t read)> beforeRead;  // the read's number, from 1
    std::size_t mostAtOnce = std::numeric_limits<std::size_t>::max();

    core::Outcome<std::size_t> readAt(int file, char* into, std::size_t count, unsigned long long offset) override {
        asked.push_back(count);
        if (beforeRead) beforeRead(asked.size());
        return ForwardingFileSystem::readAt(file, into, std::min(count, mostAtOnce), offset);
    }
};

// The most one read may ask for: a load that is no longer wanted stops
// after a few hundred kilobytes at most.
constexpr std::size_t kMostInOneRead = std::size_t{512} << 10;

bool IsBlue(QRgb colour) { return qBlue(colour) > 190 && qRed(colour) < 70 && qGreen(colour) < 70; }
bool IsRed(QRgb colour) { return qRed(colour) > 190 && qBlue(colour) < 70 && qGreen(colour) < 70; }

// Another file clicked while a large picture is read: the read stops once
// the step under way has ended, and no step reads the whole rest.
TEST(PictureReads, StopWithinOneStepOnceTheLoadIsNoLongerWanted) {
    const std::string path = test::WriteFile(test::ScratchDir(), "photo.jpg", QByteArray(std::size_t{8} << 20, 'x'));
    for (const std::size_t stopDuring : {std::size_t{1}, std::size_t{3}}) {
        WatchedReads fs;
        std::stop_source stop;
        fs.beforeRead = [&](std::size_t read) {
            if (read == stopDuring) stop.request_stop();
        };
        const preview::Picture picture = preview::LoadThrough(fs, path, stop.get_token());
        EXPECT_EQ(picture.result(), core::Result(preview::kCancelled)) << "stopped during read " << stopDuring;
        EXPECT_EQ(fs.asked.size(), stopDuring) << "reads made, stopped during read " << stopDuring;
        for (const std::size_t asked : fs.asked) EXPECT_LE(asked, kMostInOneRead);
    }
}

// A picture whose file shrinks while it is read (another program rewrites
// or cuts it) is made from the bytes read up to the file's new end: the
// short read there is no failure, and the memory past it is never taken for
// the picture's bytes. Reads that give fewer bytes than asked go on.
TEST(PictureReads, TakeThePictureFromTheBytesReadWhenTheFileShrinks) {
    const std::string dir = test::ScratchDir();
    const QByteArray bitmap = test::Encode(test::Halves({1024, 768}), "bmp");
    ASSERT_GT(bitmap.size(), 2'000'000);  // read in several steps
    const QByteArray trailer(std::size_t{1} << 20, '\x5A');
    const struct {
        const char* what;
        QByteArray content;
        qint64 shrinksTo;  // before the third read; negative: never
        std::size_t mostAtOnce;
        bool shown;
    } cases[] = {
        {"loses what follows the picture", bitmap + trailer, bitmap.size(), std::numeric_limits<std::size_t>::max(),
         true},
        {"is cut short", bitmap, bitmap.size() * 6 / 10, std::numeric_limits<std::size_t>::max(), false},
        {"gives its bytes in short reads", bitmap, -1, 100'000, true},
    };
    for (const auto& [what, content, shrinksTo, mostAtOnce, shown] : cases) {
        const std::string path = test::WriteFile(dir, "picture.bmp", content);
        WatchedReads fs;
        fs.mostAtOnce = mostAtOnce;
        fs.beforeRead = [&](std::size_t read) {
            if (read == 3 && shrinksTo >= 0) std::filesystem::resize_file(path, std::uintmax_t(shrinksTo));
        };
        const preview::Picture picture = preview::LoadThrough(fs, path);
        ASSERT_GE(fs.asked.size(), 3u) << what;
        if (!shown) {
            EXPECT_EQ(picture.result(), core::Result(preview::kDamaged)) << what;
            continue;
        }
        ASSERT_TRUE(picture.ok()) << what << ": " << picture.result().error();
        const QImage& shownPicture = picture.value();
        EXPECT_EQ(shownPicture.size(), QSize(137, 102)) << what;
        // The halves at the picture's top and bottom rows: the rows the file
        // holds first and last.
        for (const int y : {2, shownPicture.height() - 3}) {
            EXPECT_TRUE(IsBlue(shownPicture.pixel(shownPicture.width() / 4, y))) << what << ", row " << y;
            EXPECT_TRUE(IsRed(shownPicture.pixel(shownPicture.width() * 3 / 4, y))) << what << ", row " << y;
        }
    }
}

// A failure of the file system while the picture is looked at, opened or
// read is the load's outcome, never a picture of the bytes read before it.
TEST(PictureReads, TellTheFileSystemsFailure) {
    const std::string path =
        test::WriteFile(test::ScratchDir(), "picture.bmp", test::Encode(test::Halves({1024, 768}), "bmp"));
    using Call = test::FaultyFileSystem::Call;
    const struct {
        Call call;
        int nth;
        int error;
    } cases[] = {
        {Call::FileStatus, 1, EIO},
        {Call::FileStatus, 2, ESTALE},  // of the file once open
        {Call::OpenFile, 1, EACCES},
        {Call::ReadAt, 2, EIO},
    };
    for (const auto& [call, nth, error] : cases) {
        test::FaultyFileSystem fs;
        fs.inject({.call = call, .match = "", .nth = nth, .times = 1, .error = error});
        const preview::Picture picture = preview::LoadThrough(fs, path);
        EXPECT_EQ(picture.result(), core::Result(error)) << "call " << int(call) << ", " << nth;
    }
}

}  // namespace
