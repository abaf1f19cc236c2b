#pragma once
// Inline pieces of the raster operations shared by the drawing and text code.
#include <cmath>
#include <cstdint>

#include "core.h"

namespace console::detail {

// Pixel coordinates beyond this are far outside any screen and are never drawn.
constexpr double kFarPixel = 1 << 30;
// Beyond this pixel radius a circle is drawn from the viewport's rows and columns instead.
constexpr long kLargeRadius = 1 << 16;

// Round half to even for |value| < 2^51 (see RoundHalfEven).
inline double RoundSmall(double value) {
    constexpr double kShift = 6755399441055744.0;
    const double shifted = value + kShift;
    return shifted - kShift;
}

int ToInteger(double value);
int CheckedColour(double value);
void FillRect(const PixelRect& rect, std::uint8_t colour);

inline void RequireGraphics() {
    if (g_state.mode == Mode::Text) [[unlikely]]
        FailIllegalFunctionCall();
}

// Writes a pixel, noting whether the screen changed.
inline void Put(std::uint8_t& pixel, std::uint8_t colour) {
    g_state.changed |= pixel != colour;
    pixel = colour;
}

inline void PutPixel(long x, long y, std::uint8_t colour) {
    Put(g_state.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(g_state.width) +
                       static_cast<std::size_t>(x)],
        colour);
}

inline void PutClipped(long x, long y, std::uint8_t colour) {
    if (g_state.view.Contains(x, y))
        PutPixel(x, y, colour);
}

// The pixel of a world point (or of a pixel offset without a window): false when it lies
// outside the viewport.
inline bool MapToViewport(float x, float y, long& px, long& py) {
    const ConsoleState& s = g_state;
    double fx, fy;
    if (s.window_set) {
        fx = (static_cast<double>(x) - static_cast<double>(s.wx1)) * static_cast<double>(s.sx);
        fy = (static_cast<double>(s.wy2) - static_cast<double>(y)) * static_cast<double>(s.sy);
    } else {
        fx = x;
        fy = y;
    }
    if (!(std::fabs(fx) < kFarPixel && std::fabs(fy) < kFarPixel))
        return false;
    px = s.origin_x + static_cast<long>(RoundSmall(fx));
    py = s.origin_y + static_cast<long>(RoundSmall(fy));
    return s.view.Contains(px, py);
}

}  // namespace console::detail
