#include "ui/preview/jpeg_frame.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "test_pictures.h"

namespace {

std::optional<JpegFrame> FrameOf(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadJpegFrame(buffer);
}

// Qt writes colour JPEG pictures with the colour planes at half resolution
// each way (sampling 2x2, 1x1, 1x1), all three in one interleaved scan.
TEST(ReadJpegFrame, ReadsSizeSamplingAndScansOfAStreamedPicture) {
    const QByteArray photo = test::WithOrientation(test::Encode(test::Halves({640, 480}), "jpeg"), 6);
    const auto frame = FrameOf(photo);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 640);
    EXPECT_EQ(frame->height, 480);
    EXPECT_FALSE(frame->progressive);
    ASSERT_EQ(frame->components.size(), 3u);
    EXPECT_EQ(frame->components[0].horizontalSampling, 2);
    EXPECT_EQ(frame->components[0].verticalSampling, 2);
    EXPECT_EQ(frame->components[1].horizontalSampling, 1);
    EXPECT_EQ(frame->firstScanComponents, 3);
    EXPECT_EQ(WholePictureBufferBytes(*frame), 0) << "a single interleaved scan is decoded row by row";
}

TEST(WholePictureBufferBytes, CountsTheCoefficientBlocksOfAProgressivePicture) {
    const auto frame = FrameOf(test::Encode(test::Halves({641, 480}), "jpeg", /*progressive=*/true));
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->progressive);
    // Luma: 642 x 480 pixels padded to 2 x 2 blocks of 8 = 82 x 60 blocks;
    // each colour plane: 321 x 240 pixels = 41 x 30 blocks; 128 bytes each.
    EXPECT_EQ(WholePictureBufferBytes(*frame), (82 * 60 + 2 * 41 * 30) * 128);

    const auto absurd = FrameOf(test::WithFrameSize(test::Encode(test::Halves({64, 64}), "jpeg", true), 60000, 60000));
    ASSERT_TRUE(absurd);
    EXPECT_GT(WholePictureBufferBytes(*absurd), qint64{10} << 30);
}

TEST(WholePictureBufferBytes, CountsAPictureWhoseComponentsComeInSeparateScans) {
    JpegFrame frame{.width = 16,
                    .height = 8,
                    .progressive = false,
                    .components = {{1, 1}, {1, 1}, {1, 1}},
                    .firstScanComponents = 1};
    EXPECT_EQ(WholePictureBufferBytes(frame), 3 * 2 * 128);
}

TEST(ReadJpegFrame, GivesNothingForDataThatIsNoJpegOrEndsBeforeItsFirstScan) {
    const QByteArray jpeg = test::Encode(test::Halves({64, 64}), "jpeg");
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\xFF\xD8", 2), jpeg.left(scan + 3), jpeg.left(20),
                                    test::Encode(test::Halves({64, 64}), "bmp"), QByteArray(500, '\xFF')}) {
        EXPECT_FALSE(FrameOf(bytes)) << bytes.size() << " bytes";
    }
}

}  // namespace
