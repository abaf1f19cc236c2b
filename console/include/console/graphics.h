#pragma once
// Drawing operations of the console: modes, viewport, world window, points, lines, boxes and
// circles. Every real that stands for an integer (a colour, a pixel corner) is rounded to the
// nearest integer, ties to even. Coordinates are world coordinates while a window is set and
// pixel offsets from the viewport origin otherwise.
#include "console/detail/fast_path.h"
#include "console/export.h"

namespace console {

// Selects mode 12 (640x480, 16 colours) or mode 13 (320x200, 256 colours) and clears it.
CONSOLE_API void SetScreenMode(double mode);

// Text mode: blanks the screen. Graphics: clears the whole screen, or only the viewport once
// one has been set.
CONSOLE_API void ClearScreen();

// An inclusive pixel rectangle in absolute screen pixels; fill and border are colours or -1.
CONSOLE_API void SetViewport(double x1, double y1, double x2, double y2, double fill, double border);

// World coordinates for the viewport, y pointing up.
CONSOLE_API void SetWorldWindow(float x1, float y1, float x2, float y2);

// A colour index of the mode, rounded; anything else is an "Illegal function call" (beyond
// the 16-bit integers an "Overflow").
CONSOLE_ALWAYS_INLINE void SetColor(double colour) {
    detail::FastPath& f = detail::g_fast_path;
    // Negative values, far ones and NaN give indices beyond every colour.
    const std::uint64_t c = detail::RoundedIndex(colour);
    if (c <= f.max_colour) [[likely]] {
        f.foreground = static_cast<detail::Pixel>(c);
        return;
    }
    detail::SetColorChecked(colour);
}

// Sets the pixel of (x, y) to the foreground colour; a point outside the viewport is not drawn.
CONSOLE_ALWAYS_INLINE void PlotPoint(float x, float y) {
    detail::FastPath& f = detail::g_fast_path;
    detail::SpendServiceUnit();
    detail::Pixel* pixel;
    if (!detail::MapPoint(f, x, y, pixel)) {
        detail::PointOutside(f);
        return;
    }
    *pixel = f.foreground;
    f.screen_changed = true;
}

// The colour index at (x, y), or -1 when that pixel lies outside the viewport.
CONSOLE_ALWAYS_INLINE int ReadPoint(float x, float y) {
    const detail::FastPath& f = detail::g_fast_path;
    detail::SpendServiceUnit();
    detail::Pixel* pixel;
    if (!detail::MapPoint(f, x, y, pixel)) {
        detail::PointOutside(f);
        return -1;
    }
    return static_cast<int>(*pixel);
}

CONSOLE_API void DrawLine(float x1, float y1, float x2, float y2, double colour);
CONSOLE_API void DrawBox(float x1, float y1, float x2, float y2, double colour);
CONSOLE_API void FillBox(float x1, float y1, float x2, float y2, double colour);

// A circle of radius r world x units (pixels without a window); colour -1 is the foreground.
CONSOLE_API void DrawCircle(float x, float y, float r, double colour);
// The arc counter-clockwise from start (radians, 0 along +x, y up) to 2 pi.
CONSOLE_API void DrawCircle(float x, float y, float r, double colour, float start);

}  // namespace console
