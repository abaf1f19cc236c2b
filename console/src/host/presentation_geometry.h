#pragma once
// Where the picture goes in the window: pure arithmetic, no SDL.
#include "console/export.h"

namespace console::detail {

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PictureRect&) const = default;
};

// Every mode is shown at 4:3, as on the monitors it was made for, so only its width matters:
// a 320-pixel-wide mode is laid out on a 320x240 grid, a 640-pixel-wide one (mode 12, and the
// text mode's 640x400) on 640x480. The picture is the largest whole multiple of that grid that
// fits the output (in output pixels, so HiDPI outputs get their full resolution), centred with
// black bars around it. An output too small for one whole grid gets the largest 4:3 rectangle
// that fits instead, so that nothing is ever cut off.
CONSOLE_API PictureRect FitPicture(int output_w, int output_h, int mode_w);

// Room left for the window's title bar and frame when the window is sized to the display.
constexpr int kDecorationAllowance = 48;

// The default window scale: the largest whole multiple of 640x480 that fits the display's
// usable area with its decorations, and at least 1.
CONSOLE_API int DefaultWindowScale(int usable_w, int usable_h);

}  // namespace console::detail
