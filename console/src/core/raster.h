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
void FillRect(const PixelRect& rect, Pixel colour);

inline void RequireGraphics() {
    if (g_state.mode == Mode::Text) [[unlikely]]
        FailIllegalFunctionCall();
}

inline void MarkChanged(bool changed) {
    g_fast_path.screen_changed |= changed;
}

// Whether one drawing operation changes the screen, found out only while something needs the
// answer: while the screen's mark is clear (a host clears it when it presents) and no pixel of
// the operation has changed yet. After that the pixels are written without being read. The
// operation marks the screen once, at its end (Mark).
class ChangeNote {
public:
    // Sets a pixel.
    void Put(Pixel& pixel, Pixel colour) {
        if (unchanged_)
            unchanged_ = pixel == colour;
        pixel = colour;
    }
    // Sets count pixels from first on.
    void Fill(Pixel* first, std::size_t count, Pixel colour) {
        if (unchanged_) {
            // A whole-run comparison without an early exit, which the compiler vectorises.
            unsigned differs = 0;
            for (std::size_t i = 0; i < count; ++i)
                differs |= static_cast<unsigned>(first[i]) ^ static_cast<unsigned>(colour);
            unchanged_ = differs == 0;
        }
        std::memset(first, static_cast<int>(colour), count);
    }
    // Sets 8 pixels from first on to those of row.
    void PutEight(Pixel* first, const Pixel (&row)[8]) {
        if (unchanged_)
            unchanged_ = std::memcmp(first, row, sizeof row) == 0;
        std::memcpy(first, row, sizeof row);
    }
    // Marks the screen changed if a pixel changed.
    void Mark() const {
        if (!unchanged_)
            g_fast_path.screen_changed = true;
    }

private:
    bool unchanged_ = !g_fast_path.screen_changed;
};

inline Pixel& PixelAt(long x, long y) {
    return g_fast_path.pixels[y * g_fast_path.width + x];
}

// The screen as one drawing operation sees it, read once: the viewport's corner pixel, size and
// place, the row width, and whether the operation changed the screen.
struct ClippedRaster {
    Pixel* corner = g_fast_path.corner;
    long stride = g_fast_path.width;
    long x1 = g_fast_path.view_x1, y1 = g_fast_path.view_y1;
    unsigned long width = g_fast_path.view_width, height = g_fast_path.view_height;
    ChangeNote note;

    // Sets the pixel (x, y) of the screen if it lies in the viewport.
    void Put(long x, long y, Pixel colour) {
        // Unsigned, so that each axis is one comparison.
        const auto px = static_cast<unsigned long>(x - x1), py = static_cast<unsigned long>(y - y1);
        if (px < width && py < height)
            note.Put(corner[static_cast<long>(py) * stride + static_cast<long>(px)], colour);
    }
};

}  // namespace console::detail
