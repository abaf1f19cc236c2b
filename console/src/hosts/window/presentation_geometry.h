#pragma once
// Where the picture goes in the window, and how large the window is: pure arithmetic, no SDL.
#include <vector>

#include "run/options.h"

namespace console::detail {

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PictureRect&) const = default;
};

// At 4:3 every mode is shown as on the monitors it was made for, so only its width matters:
// a 320-pixel-wide mode is laid out on a 320x240 grid, a 640-pixel-wide one (mode 12, and the
// text mode's 640x400) on 640x480. The picture is the largest whole multiple of that grid that
// fits the output (in output pixels, so HiDPI outputs get their full resolution), centred with
// black bars around it. An output too small for one whole grid gets the largest 4:3 rectangle
// that fits instead, so that nothing is ever cut off.
PictureRect FitPicture(int output_w, int output_h, int mode_w);
// With square pixels the mode's own size is the grid: every source row and column becomes the
// same whole number of output rows and columns (320x200 at 3 is 960x600). An output smaller
// than the mode gets the largest rectangle of the mode's proportions that fits.
PictureRect FitSquarePicture(int output_w, int output_h, int mode_w, int mode_h);
// The one of the two the aspect asks for.
PictureRect FitPicture(int output_w, int output_h, int mode_w, int mode_h, Aspect aspect);

// ---- The fit mode (--scale fit, Alt+F): the picture fills the output at its proportions, its
// pixel edges kept sharp as emulators' "sharp bilinear" keeps them: each pixel is first made a
// whole number of pixels wide and high (nearest neighbour), and that larger picture is then
// scaled smoothly (linearly) to the final size, which blends only where two pixels meet.

// The largest rectangle of the picture's proportions that fits the output, centred, at any size:
// 4:3 (320 by 240 for mode 13's 320 by 200, as FitPicture lays it out), or the mode's own with
// square pixels. 1000x700 shows 4:3 as 933x700.
PictureRect FillPicture(int output_w, int output_h, int mode_w, int mode_h, Aspect aspect);

// The whole-number scale of the first step in each direction: the smallest that reaches the
// picture's size, so that the smooth step only shrinks and blends at most one output pixel where
// two pixels meet (the largest that stays below it would blend up to two); 1 where the picture
// is smaller than the mode.
struct Prescale {
    int x = 1, y = 1;
    bool operator==(const Prescale&) const = default;
};
Prescale SharpPrescale(const PictureRect& picture, int mode_w, int mode_h);

// One output pixel of the smooth step along one direction: the two source pixels it lies
// between and the second one's weight in 256ths, as a linear filter samples the prescaled
// picture at the output pixel's centre (clamped at the edges); weight 0 where both are one.
struct SharpTap {
    int first = 0, second = 0, weight = 0;
    bool operator==(const SharpTap&) const = default;
};
// The taps of `output` pixels from `source` pixels prescaled by `prescale`.
void SharpTaps(int source, int prescale, int output, std::vector<SharpTap>& taps);

// Room left for the window's title bar and frame when the window is sized to the display.
constexpr int kDecorationAllowance = 48;

struct WindowSize {
    int w = 0, h = 0;
    bool operator==(const WindowSize&) const = default;
};

// The window that shows a mode at `scale`: 640N x 480N at 4:3, whatever the mode (mode 12 at N,
// mode 13 at 2N); the mode's own size times N with square pixels.
WindowSize WindowAtScale(Aspect aspect, int mode_w, int mode_h, int scale);
// The smallest window that shows every pixel of the mode: the window at scale 1.
inline WindowSize MinimumWindow(Aspect aspect, int mode_w, int mode_h) {
    return WindowAtScale(aspect, mode_w, mode_h, 1);
}
// The largest scale, at least 1, whose window fits the display's usable area with room for its
// decorations; no more than `wanted` when one is given (0: as large as fits).
int FittingScale(Aspect aspect, int mode_w, int mode_h, int usable_w, int usable_h, int wanted);

}  // namespace console::detail
