#include "hosts/window/presentation_geometry.h"

#include <algorithm>

namespace console::detail {

namespace {

// The largest rectangle of grid_w:grid_h that fits the output, centred; at whole multiples of
// the grid when one fits.
PictureRect FitGrid(int output_w, int output_h, int grid_w, int grid_h) {
    if (output_w <= 0 || output_h <= 0 || grid_w <= 0 || grid_h <= 0)
        return {};
    int w, h;
    const int scale = std::min(output_w / grid_w, output_h / grid_h);
    if (scale >= 1) {
        w = grid_w * scale;
        h = grid_h * scale;
    } else if (static_cast<long long>(output_w) * grid_h <= static_cast<long long>(output_h) * grid_w) {
        w = output_w;
        h = static_cast<int>(static_cast<long long>(output_w) * grid_h / grid_w);
    } else {
        h = output_h;
        w = static_cast<int>(static_cast<long long>(output_h) * grid_w / grid_h);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(output_w - w) / 2, (output_h - h) / 2, w, h};
}

}  // namespace

PictureRect FitPicture(int output_w, int output_h, int mode_w) {
    return FitGrid(output_w, output_h, mode_w, mode_w * 3 / 4);
}

PictureRect FitSquarePicture(int output_w, int output_h, int mode_w, int mode_h) {
    return FitGrid(output_w, output_h, mode_w, mode_h);
}

PictureRect FitPicture(int output_w, int output_h, int mode_w, int mode_h, Aspect aspect) {
    return aspect == Aspect::Square ? FitSquarePicture(output_w, output_h, mode_w, mode_h)
                                    : FitPicture(output_w, output_h, mode_w);
}

WindowSize WindowAtScale(Aspect aspect, int mode_w, int mode_h, int scale) {
    if (aspect == Aspect::Square)
        return {mode_w * scale, mode_h * scale};
    return {640 * scale, 480 * scale};
}

int FittingScale(Aspect aspect, int mode_w, int mode_h, int usable_w, int usable_h, int wanted) {
    const WindowSize one = WindowAtScale(aspect, mode_w, mode_h, 1);
    if (one.w <= 0 || one.h <= 0)
        return 1;
    int scale = std::min(usable_w / one.w, (usable_h - kDecorationAllowance) / one.h);
    if (wanted > 0)
        scale = std::min(scale, wanted);
    return std::max(scale, 1);
}

}  // namespace console::detail
