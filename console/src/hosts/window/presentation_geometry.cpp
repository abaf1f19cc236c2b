/*
 * Works out in whole numbers where the picture lies in the output, how it is scaled and how large
 * the window is. The fitting functions differ only in the grid they hand to FitGrid and in whether
 * it must keep to whole multiples. For the smooth mode, the rectangle from FillPicture goes to
 * SharpPrescale, whose factors are what SharpTaps takes for each direction.
 */
#include "hosts/window/presentation_geometry.h"

#include <algorithm>

namespace console::detail {

namespace {

// The largest rectangle of grid_w:grid_h that fits the output, centred; with whole, at whole
// multiples of the grid when one fits.
PictureRect FitGrid(int output_w, int output_h, int grid_w, int grid_h, bool whole) {
    if (output_w <= 0 || output_h <= 0 || grid_w <= 0 || grid_h <= 0)
        return {};
    int w, h;
    // The smaller quotient fits both ways: a 320x240 grid in 1000x700 gives min(3, 2) = 2, so
    // 640x480 at (180, 110).
    const int scale = std::min(output_w / grid_w, output_h / grid_h);
    if (whole && scale >= 1) {
        w = grid_w * scale;
        h = grid_h * scale;
    } else if (static_cast<long long>(output_w) * grid_h <= static_cast<long long>(output_h) * grid_w) {
        // The cross products compare the proportions without division, in long long so that they
        // cannot overflow. The side that limits the picture is filled and the other is rounded
        // down.
        w = output_w;
        h = static_cast<int>(static_cast<long long>(output_w) * grid_h / grid_w);
    } else {
        h = output_h;
        w = static_cast<int>(static_cast<long long>(output_h) * grid_w / grid_h);
    }
    // Rounding down can reach 0 in a very thin output; the picture keeps at least one pixel.
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(output_w - w) / 2, (output_h - h) / 2, w, h};
}

}  // namespace

PictureRect FitPicture(int output_w, int output_h, int mode_w) {
    return FitGrid(output_w, output_h, mode_w, mode_w * 3 / 4, true);
}

PictureRect FitSquarePicture(int output_w, int output_h, int mode_w, int mode_h) {
    return FitGrid(output_w, output_h, mode_w, mode_h, true);
}

PictureRect FitPicture(int output_w, int output_h, int mode_w, int mode_h, Aspect aspect) {
    return aspect == Aspect::Square ? FitSquarePicture(output_w, output_h, mode_w, mode_h)
                                    : FitPicture(output_w, output_h, mode_w);
}

PictureRect FillPicture(int output_w, int output_h, int mode_w, int mode_h, Aspect aspect) {
    return FitGrid(output_w, output_h, mode_w, aspect == Aspect::Square ? mode_h : mode_w * 3 / 4, false);
}

Prescale SharpPrescale(const PictureRect& picture, int mode_w, int mode_h) {
    if (mode_w <= 0 || mode_h <= 0)
        return {};
    // Division rounded up: 933 pixels from 320 give (933 + 319) / 320 = 3.
    return {std::max(1, (picture.w + mode_w - 1) / mode_w), std::max(1, (picture.h + mode_h - 1) / mode_h)};
}

void SharpTaps(int source, int prescale, int output, std::vector<SharpTap>& taps) {
    taps.assign(static_cast<std::size_t>(std::max(output, 0)), {});
    if (source <= 0 || prescale <= 0 || output <= 0)
        return;
    // The prescaled picture has m pixels; output pixel i samples it at (i + 1/2) m / output - 1/2,
    // here times 2 output, in whole numbers.
    const long long m = static_cast<long long>(source) * prescale;
    const long long den = 2LL * output;
    for (int i = 0; i < output; ++i) {
        // For source 2, prescale 2 and output 3, m is 4 and den 6. Pixel 1 has at = 9, so j = 1
        // and weight = (3 * 256 + 3) / 6 = 128: prescaled pixels 1 and 2 belong to source pixels 0
        // and 1, blended half and half. Pixel 0 falls between two copies of source pixel 0 and
        // gets weight 0.
        const long long at = (2LL * i + 1) * m - output;
        long long j = 0, weight = 0;
        // A centre at or before the first prescaled pixel's takes that pixel alone; the min below
        // does the same at the far end.
        if (at > 0) {
            j = at / den;
            weight = ((at % den) * 256 + den / 2) / den;
        }
        const long long next = std::min(j + 1, m - 1);
        SharpTap& tap = taps[static_cast<std::size_t>(i)];
        tap.first = static_cast<int>(j / prescale);
        tap.second = static_cast<int>(next / prescale);
        tap.weight = tap.first == tap.second ? 0 : static_cast<int>(weight);
        if (tap.weight == 256) {  // rounded up onto the next pixel
            tap.first = tap.second;
            tap.weight = 0;
        } else if (tap.weight == 0) {
            tap.second = tap.first;
        }
    }
}

WindowSize WindowAtScale(Aspect aspect, int mode_w, int mode_h, int scale) {
    if (aspect == Aspect::Square)
        return {mode_w * scale, mode_h * scale};
    return {640 * scale, 480 * scale};
}

int FittingScale(Aspect aspect, int mode_w, int mode_h, int usable_w, int usable_h, int wanted) {
    const WindowSize one = WindowAtScale(aspect, mode_w, mode_h, 1);
    // Guards the divisions below against a mode without a size.
    if (one.w <= 0 || one.h <= 0)
        return 1;
    // A usable area of 1920x1080 at 4:3 gives min(3, 1032 / 480) = 2. An area too small gives 0 or
    // less, which the last line raises to 1.
    int scale = std::min(usable_w / one.w, (usable_h - kDecorationAllowance) / one.h);
    if (wanted > 0)
        scale = std::min(scale, wanted);
    return std::max(scale, 1);
}

}  // namespace console::detail
