#include "ui/preview/jpeg_frame.h"

#include <gtest/gtest.h>

#include "tests/ui/preview/test_pictures.h"

namespace {

using preview::JpegFrame;
using preview::ReadJpegFrame;
using preview::WholePictureBufferBytes;
using test::Encode;
using test::Halves;

// Qt writes colour JPEG pictures with the colour planes at half resolution
// each way (sampling 2x2, 1x1, 1x1), all three in one interleaved scan.
TEST(ReadJpegFrame, ReadsSizeSamplingAndScansOfAStreamedPicture) {
    const QByteArray photo = test::WithOrientation(Encode(Halves({640, 480}), "jpeg"), 6);
    const auto frame = ReadJpegFrame(photo);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_FALSE(frame->progressive);
    ASSERT_EQ(frame->components.size(), 3u);
    EXPECT_EQ(frame->components[0].horizontalSampling, 2);
    EXPECT_EQ(frame->components[0].verticalSampling, 2);
    EXPECT_EQ(frame->components[1].horizontalSampling, 1);
    EXPECT_EQ(frame->firstScanComponents, 3);
    EXPECT_EQ(frame->scans, 1);
    EXPECT_EQ(frame->blockVisits, 80 * 60 + 2 * 40 * 30);
    EXPECT_EQ(WholePictureBufferBytes(*frame), 0) << "a single interleaved scan is decoded row by row";
}

// The library's progressive script for colour: the DC scans hold all three
// components, interleaved in whole units of 2 x 2 luma blocks; each AC scan
// holds one component, with the blocks that cover it. Luma has 4 AC scans,
// each colour plane 2.
TEST(ReadJpegFrame, CountsTheBlocksOfEveryScanOfAProgressivePicture) {
    const auto frame = ReadJpegFrame(Encode(Halves({641, 480}), "jpeg", /*progressive=*/true));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->progressive);
    EXPECT_EQ(frame->scans, 10);
    // Luma: 641 x 480 pixels = 81 x 60 blocks, 82 x 60 in whole units; each
    // colour plane: 321 x 240 pixels = 41 x 30 blocks.
    const qint64 dcScan = 82 * 60 + 2 * 41 * 30;
    EXPECT_EQ(frame->blockVisits, 2 * dcScan + 4 * 81 * 60 + 4 * 41 * 30);
    EXPECT_EQ(WholePictureBufferBytes(*frame), dcScan * 128);
}

// The blocks of colour planes sampled at half the luma's resolution one way
// only: 4:2:2 (half as wide) and 4:4:0 (half as high). A scan of all three
// components codes whole units of 2 x 1 or 1 x 2 luma blocks; a scan of one
// component alone codes the blocks that cover it.
TEST(ReadJpegFrame, CountsTheBlocksOfEachSampling) {
    const struct {
        const char* what;
        QSize size;
        std::pair<int, int> luma;
        qint64 allInOneScan;  // luma, then each colour plane
        qint64 lumaAlone;
        qint64 colourAlone;
    } samplings[] = {
        // 200 x 121: units of 16 x 8 pixels, 13 x 16 of them; luma alone
        // 25 x 16 blocks, each colour plane 100 x 121 pixels: 13 x 16 blocks.
        {"4:2:2", {200, 121}, {2, 1}, 26 * 16 + 2 * 13 * 16, 25 * 16, 13 * 16},
        // 201 x 120: units of 8 x 16 pixels, 26 x 8 of them; luma alone
        // 26 x 15 blocks, each colour plane 201 x 60 pixels: 26 x 8 blocks.
        {"4:4:0", {201, 120}, {1, 2}, 26 * 16 + 2 * 26 * 8, 26 * 15, 26 * 8},
    };
    for (const auto& [what, size, luma, allInOneScan, lumaAlone, colourAlone] : samplings) {
        const test::JpegRecipe recipe{.size = size, .sampling = {luma, {1, 1}, {1, 1}}};
        const auto sequential = ReadJpegFrame(test::EncodeJpeg(recipe));
        ASSERT_TRUE(sequential) << what;
        EXPECT_EQ(sequential->blockVisits, allInOneScan) << what;
        EXPECT_EQ(WholePictureBufferBytes(*sequential), 0) << what;

        // The library's script: two DC scans of all three, four AC scans of
        // luma alone and two of each colour plane alone.
        auto progressiveRecipe = recipe;
        progressiveRecipe.progressive = true;
        const auto progressive = ReadJpegFrame(test::EncodeJpeg(progressiveRecipe));
        ASSERT_TRUE(progressive) << what;
        EXPECT_EQ(progressive->scans, 10) << what;
        EXPECT_EQ(progressive->blockVisits, 2 * allInOneScan + 4 * lumaAlone + 4 * colourAlone) << what;
        EXPECT_EQ(WholePictureBufferBytes(*progressive), allInOneScan * 128) << what;
    }
}

TEST(ReadJpegFrame, PassesRestartMarkersAndRepeatedScans) {
    const test::JpegRecipe recipe{.size = {200, 120}, .restarts = true};
    const auto withRestarts = ReadJpegFrame(test::EncodeJpeg(recipe));
    ASSERT_TRUE(withRestarts);
    EXPECT_EQ(withRestarts->scans, 1);
    EXPECT_EQ(withRestarts->blockVisits, 26 * 16 + 2 * 13 * 8);

    const QByteArray progressive = Encode(Halves({64, 64}), "jpeg", true);
    const auto repeated = ReadJpegFrame(test::WithLastScanRepeated(progressive, 1000));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->scans, 1010);
    EXPECT_EQ(repeated->blockVisits, ReadJpegFrame(progressive)->blockVisits + 1000 * 64);
}

// Every scan whole, only the end marker missing: whether the last scan's
// data is whole is for the decoder to tell.
TEST(ReadJpegFrame, ReadsAStreamThatLacksOnlyItsEndMarker) {
    for (const bool progressive : {false, true}) {
        const QByteArray jpeg = Encode(Halves({64, 64}), "jpeg", progressive);
        const auto frame = ReadJpegFrame(jpeg.left(jpeg.size() - 2));
        ASSERT_TRUE(frame) << "progressive " << progressive;
        EXPECT_EQ(frame->scans, ReadJpegFrame(jpeg)->scans) << "progressive " << progressive;
    }
}

TEST(WholePictureBufferBytes, CountsAPictureWhoseComponentsComeInSeparateScans) {
    JpegFrame frame{.width = 16,
                    .height = 8,
                    .progressive = false,
                    .components = {{1, 1}, {1, 1}, {1, 1}},
                    .firstScanComponents = 1};
    EXPECT_EQ(WholePictureBufferBytes(frame), 3 * 2 * 128);
    const auto absurd = ReadJpegFrame(Encode(Halves({64, 64}), "jpeg", true));
    ASSERT_TRUE(absurd);
    JpegFrame huge = *absurd;
    huge.width = huge.height = 60000;
    EXPECT_GT(WholePictureBufferBytes(huge), qint64{10} << 30);
}

// The byte `at` bytes after the first occurrence of `marker` set to `value`.
QByteArray WithByteAfter(QByteArray jpeg, const char* marker, int at, char value) {
    jpeg[jpeg.indexOf(QByteArray(marker, 2)) + at] = value;
    return jpeg;
}

TEST(ReadJpegFrame, GivesNothingForDataThatIsNoJpegOrCannotBeWhole) {
    const QByteArray jpeg = Encode(Halves({64, 64}), "jpeg");
    const QByteArray progressive = Encode(Halves({64, 64}), "jpeg", true);
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    const std::pair<const char*, QByteArray> streams[] = {
        {"empty", QByteArray()},
        {"start marker alone", QByteArray("\xFF\xD8", 2)},
        {"cut in the scan header", jpeg.left(scan + 3)},
        {"cut in the headers", jpeg.left(20)},
        {"cut in the data", jpeg.left(jpeg.size() / 2)},
        {"progressive, cut before its last scan", progressive.left(progressive.lastIndexOf("\xFF\xDA"))},
        {"bitmap", Encode(Halves({64, 64}), "bmp")},
        {"fill bytes", QByteArray(500, '\xFF')},
        {"no scan", jpeg.left(scan) + QByteArray("\xFF\xD9", 2)},
        {"header claims 46000 x 46000", test::WithFrameSize(jpeg, 46000, 46000)},
        {"progressive, claims 46000 x 46000", test::WithFrameSize(progressive, 46000, 46000)},
        {"progressive without its DC scan", test::WithoutFirstScan(progressive)},
        {"arithmetic coding", WithByteAfter(jpeg, "\xFF\xC0", 1, '\xC9')},
        {"12 bits a sample", WithByteAfter(jpeg, "\xFF\xC0", 4, 12)},
        {"scan of an unknown component", WithByteAfter(jpeg, "\xFF\xDA", 5, 9)},
        {"two frame headers",
         jpeg.left(scan) + jpeg.mid(jpeg.indexOf("\xFF\xC0"), scan - jpeg.indexOf("\xFF\xC0")) + jpeg.mid(scan)},
    };
    for (const auto& [what, bytes] : streams) EXPECT_FALSE(ReadJpegFrame(bytes)) << what;
}

// The segments up to the frame header, as a camera writes them: the size
// and the Exif block, learnt without the picture's data.
TEST(ReadJpegHead, ReadsTheSizeAndTheExifBlockAheadOfThePicturesData) {
    const QByteArray jpeg = Encode(Halves({640, 480}), "jpeg");
    const QByteArray photo = test::WithOrientation(jpeg, 6, 1000);
    const QByteArray headers = photo.left(photo.indexOf("\xFF\xDA"));
    const auto head = preview::ReadJpegHead(headers);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->frame.width, 640);
    EXPECT_EQ(head->frame.height, 480);
    EXPECT_TRUE(head->exif.startsWith("Exif")) << head->exif.size();
    EXPECT_EQ(head->exif.size(), 6 + 26 + 1000);

    EXPECT_TRUE(preview::ReadJpegHead(jpeg)->exif.isEmpty());
    EXPECT_FALSE(preview::ReadJpegHead(photo.left(photo.indexOf("\xFF\xC0") + 10))) << "cut in the frame header";
    EXPECT_FALSE(preview::ReadJpegHead(WithByteAfter(jpeg, "\xFF\xC0", 1, '\xC9'))) << "arithmetic coding";
}

}  // namespace
