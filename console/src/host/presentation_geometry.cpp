/*
 * Integer arithmetic that places a 4:3 picture in an output and picks a starting window scale.
 */
#include "presentation_geometry.h"

#include <algorithm>

namespace console::detail {

PictureRect FitPicture(int output_w, int output_h, int mode_w) {
    if (output_w <= 0 || output_h <= 0 || mode_w <= 0)
        return {};
    const int grid_w = mode_w, grid_h = mode_w * 3 / 4;
    int w, h;
    // For a 320-wide mode on 1920x1080, min(6, 4) gives 4: 1280x960 at (320, 60).
    const int scale = std::min(output_w / grid_w, output_h / grid_h);
    if (scale >= 1) {
        w = grid_w * scale;
        h = grid_h * scale;
    } else if (output_w * 3 <= output_h * 4) {
        w = output_w;
        h = output_w * 3 / 4;
    } else {
        h = output_h;
        w = output_h * 4 / 3;
    }
    // Division can round a side to zero: a 1-pixel-wide output gives height 3 / 4 = 0.
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(output_w - w) / 2, (output_h - h) / 2, w, h};
}

int DefaultWindowScale(int usable_w, int usable_h) {
    const int scale = std::min(usable_w / 640, (usable_h - kDecorationAllowance) / 480);
    return std::max(scale, 1);
}

}  // namespace console::detail
