#pragma once
// Inline pieces of the raster operations shared by the drawing and text code.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/core.h"

namespace console::detail {

// kFarPixel and the point mapping come from console/detail/fast_path.h.
// Beyond this pixel radius a circle is drawn from the viewport's rows and columns instead.
constexpr long kLargeRadius = 1 << 16;

int ToInteger(double value);
int CheckedColour(double value);
void FillRect(const PixelRect& rect, std::uint8_t colour);

inline void RequireGraphics() {
    if (g_state.mode == Mode::Text) [[unlikely]]
        FailIllegalFunctionCall();
}

inline void MarkChanged(bool changed) { g_fast_path.screen_changed |= changed; }

// Writes a pixel, noting whether the screen changed.
inline void Put(std::uint8_t& pixel, std::uint8_t colour) {
    MarkChanged(pixel != colour);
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

inline std::uint8_t& PixelAt(long x, long y) {
    return Pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(ScreenWidth()) + static_cast<std::size_t>(x)];
}

// The screen as one drawing operation sees it, read once: its pixels, row width and
// viewport. Passed by value, so that the compiler knows no pixel store can change it; whether
// a pixel changed is gathered and marked once, by the operation.
struct ClippedRaster {
    std::uint8_t* pixels = Pixels();
    long width = ScreenWidth();
    PixelRect view = ViewRect();

    // Sets the pixel if it lies in the viewport; true when it changed.
    bool Put(long x, long y, std::uint8_t colour) const {
        if (!view.Contains(x, y))
            return false;
        std::uint8_t& pixel = pixels[y * width + x];
        const bool changed = pixel != colour;
        pixel = colour;
        return changed;
    }
};

}  // namespace console::detail
