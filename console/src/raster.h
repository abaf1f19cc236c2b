#pragma once
// Inline pieces of the raster operations shared by the drawing and text code.
#include <cmath>
#include <cstring>
#include <cstdint>

#include "console/point_raster.h"
#include "core.h"

namespace console::detail {

// kFarPixel and the point mapping come from console/point_raster.h.
// Beyond this pixel radius a circle is drawn from the viewport's rows and columns instead.
constexpr long kLargeRadius = 1 << 16;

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

// Sets count pixels from first on to colour; true when one of them had another colour. The
// screen's flag is left to the caller, to be written once per run rather than per pixel.
inline bool FillSpan(std::uint8_t* first, std::size_t count, std::uint8_t colour) {
    // A whole-row comparison without an early exit, which the compiler vectorises.
    unsigned differs = 0;
    for (std::size_t i = 0; i < count; ++i)
        differs |= first[i] ^ colour;
    std::memset(first, colour, count);
    return differs != 0;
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

// Brings g_points in step with g_state after the mode, viewport, window or colour changed.
void SyncPointRaster();

}  // namespace console::detail
