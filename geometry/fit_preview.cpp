/*
 * Derives the preview's shorter side from the picture's aspect ratio.
 */
#include "geometry/fit_preview.h"

namespace geometry {

PreviewSize FitPreview(int width, int height) {
    if (width <= 0 || height <= 0) return {0, 0};

    const double ratio = static_cast<double>(width) / height;
    if (ratio < 1) {  // taller than wide
        return {static_cast<int>(PreviewBox * ratio), PreviewBox};
    }
    // A square lands here too; 400 x 200 gives 137 x 68.
    return {PreviewBox, static_cast<int>(PreviewBox / ratio)};
}

}  // namespace geometry
