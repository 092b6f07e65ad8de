#include "geometry/fit_preview.h"

#include <gtest/gtest.h>

namespace {

using geometry::FitPreview;
using geometry::PreviewSize;

struct Case {
    int width;
    int height;
    PreviewSize preview;
};

TEST(FitPreview, KeepsTheProportionsInsideTheBox) {
    const Case cases[] = {
        {3072, 2048, {137, 91}},                         // landscape camera photo
        {2048, 3072, {91, 137}},                         // portrait
        {640, 480, {137, 102}},                          // 102.75 truncated
        {480, 640, {102, 137}},   {1, 1, {137, 137}},    // a square of any size fills the box
        {5000, 5000, {137, 137}}, {100, 50, {137, 68}},  // small pictures are enlarged
        {137, 137, {137, 137}},   {1, 1000, {0, 137}},   // a sliver keeps a zero side, as computed
        {6000, 4000, {137, 91}},
    };
    for (const auto& [width, height, preview] : cases) {
        const PreviewSize fitted = FitPreview(width, height);
        EXPECT_EQ(fitted, preview) << width << " x " << height << " gave " << fitted.width << " x " << fitted.height;
    }
}

TEST(FitPreview, GivesNothingForAPictureWithoutArea) {
    EXPECT_EQ(FitPreview(0, 100), (PreviewSize{0, 0}));
    EXPECT_EQ(FitPreview(100, 0), (PreviewSize{0, 0}));
    EXPECT_EQ(FitPreview(-5, 10), (PreviewSize{0, 0}));
}

}  // namespace
