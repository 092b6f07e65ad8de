#pragma once
// The size of the picture preview: the picture's proportions in a square box.

namespace geometry {

// Length in pixels of the preview's longer side. Not scaled with the screen.
constexpr int PreviewBox = 137;

struct PreviewSize {
    int width;
    int height;

    friend bool operator==(const PreviewSize&, const PreviewSize&) = default;
};

// The picture's width and height fitted into the PreviewBox square, keeping
// its proportions: the longer side becomes PreviewBox and the shorter one
// follows, truncated toward zero. Small pictures are enlarged to the box.
// A picture without area (width or height not positive) gets {0, 0}.
PreviewSize FitPreview(int width, int height);

}  // namespace geometry
