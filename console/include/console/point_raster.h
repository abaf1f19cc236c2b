#pragma once
// The inline core of PlotPoint, ReadPoint and SetColor. The growing models call them millions
// of times a second, nine times per cell, so they are compiled into the programs rather than
// called across the library boundary. The console keeps this record in step with its state
// whenever the mode, the viewport, the window or the foreground colour changes.
#include <cmath>
#include <cstdint>

#include "console/export.h"

namespace console::detail {

// Cooperative servicing: every service point spends one unit of the budget; when it is spent,
// or when the empty polls reach poll_target, the host is called. Here rather than in the core,
// so that the inline point operations spend the budget without a pointer to it.
struct ServiceCounters {
    std::int64_t budget = 1 << 30;
    std::uint64_t poll_target = ~std::uint64_t{0};
    // Headless recording: every PollKey call, empty or not, is reported to RecordPoll.
    bool record_polls = false;
};
CONSOLE_API extern ServiceCounters g_service;

struct PointRaster {
    std::uint8_t* view_pixels = nullptr;  // the viewport's top-left pixel; null in the text mode
    long width = 0;                       // pixels per screen row
    long span_x = -1, span_y = -1;        // the viewport's width and height less one
    long origin_x = 0, origin_y = 0;      // the origin, counted from the viewport's corner
    bool window_set = false;
    // The console's single-precision window corner and scale (they decide which points share
    // a pixel), widened here once rather than in every operation.
    double wx1 = 0, wy2 = 0;
    double sx = 0, sy = 0;
    std::uint8_t foreground = 0;
    bool* changed = nullptr;         // set when a pixel takes a new value
    double max_colour = 15;          // the mode's largest colour index
    int* foreground_setting = nullptr;  // the console's own record of the foreground colour
};

CONSOLE_API extern PointRaster g_points;

[[noreturn]] CONSOLE_API void FailIllegalFunctionCall();
// SetColor for what the inline path does not take: the checks, which refuse it.
CONSOLE_API void SetColorChecked(double colour);
// The service budget is spent: the host's turn.
CONSOLE_API void ServiceAfterWork();

// Points mapping further out than this are far outside any screen.
inline constexpr double kFarPixel = 1 << 30;

// Round half to even for |value| < 2^51: adding 1.5 * 2^52 leaves only the integer part.
inline double RoundSmall(double value) {
    constexpr double kShift = 6755399441055744.0;
    const double shifted = value + kShift;
    return shifted - kShift;
}

// The pixel of a world point (of a pixel offset without a window): px = ox + round((x - wx1)
// * sx), py = oy + round((wy2 - y) * sy) with the products in double from the singles, counted
// from the viewport's corner; false when it lies outside the viewport.
CONSOLE_ALWAYS_INLINE bool MapPoint(const PointRaster& r, float x, float y, std::uint8_t*& pixel) {
    double fx, fy;
    if (r.window_set) {
        fx = (static_cast<double>(x) - r.wx1) * r.sx;
        fy = (r.wy2 - static_cast<double>(y)) * r.sy;
    } else {
        fx = x;
        fy = y;
    }
    if (!(std::fabs(fx) < kFarPixel && std::fabs(fy) < kFarPixel))
        return false;
    const long px = r.origin_x + static_cast<long>(RoundSmall(fx));
    const long py = r.origin_y + static_cast<long>(RoundSmall(fy));
    // 0 <= px <= span_x and 0 <= py <= span_y, a comparison each: a negative one wraps around.
    if (static_cast<unsigned long>(px) > static_cast<unsigned long>(r.span_x) ||
        static_cast<unsigned long>(py) > static_cast<unsigned long>(r.span_y))
        return false;
    pixel = r.view_pixels + py * r.width + px;
    return true;
}

// One unit of service for an operation compiled into the programs.
CONSOLE_ALWAYS_INLINE void SpendServiceUnit() {
    if (--g_service.budget <= 0) [[unlikely]]
        ServiceAfterWork();
}

// What every point operation does first: refuse the text mode, spend one unit of service.
CONSOLE_ALWAYS_INLINE void BeginPointOperation(const PointRaster& r) {
    if (!r.view_pixels) [[unlikely]]
        FailIllegalFunctionCall();
    SpendServiceUnit();
}

}  // namespace console::detail
