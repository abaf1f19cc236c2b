#pragma once
// The inline core of PlotPoint, ReadPoint and SetColor. The growing models call them millions
// of times a second, nine times per cell, so they are compiled into the programs rather than
// called across the library boundary. The console keeps this record in step with its state
// whenever the mode, the viewport, the window or the foreground colour changes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "console/export.h"

namespace console::detail {

// Cooperative servicing: every service point spends one unit of the budget; when it falls below
// zero (so the budget is the number of service points that pass without the host), or when
// the empty polls reach poll_target, the host is called. Below zero rather than at zero: the
// sign of the decrement is its own test, one instruction less at every point. Here rather than
// in the core, so that the inline point operations spend the budget without a pointer to it.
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
    // The viewport's width and height; 0 in the text mode, where every point falls outside
    // and the operation then refuses the mode.
    unsigned long limit_x = 0, limit_y = 0;
    long origin_x = 0, origin_y = 0;  // the origin, counted from the viewport's corner
    // The console's single-precision window corner and scale (they decide which points share
    // a pixel), widened here once rather than in every operation. Without a window they are
    // 0, 1, 0 and -1, which map every point onto itself exactly.
    double wx1 = 0, wy2 = 0;
    double sx = 1, sy = -1;
    std::uint8_t foreground = 0;
    // Set by every point drawn; the hosts take it, beside the console's changed flag, as a
    // sign that the screen is being drawn on.
    bool plotted = false;
    unsigned long max_colour = 15;      // the mode's largest colour index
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

// Adding 1.5 * 2^52 to a double below 2^51 in size leaves only its integer part, rounded half
// to even, in the low bits of the mantissa.
inline constexpr double kRoundShift = 6755399441055744.0;

// A value rounded half to even, read from the low bits of the shifted value: no
// conversion instruction, which costs a saturating sequence in WebAssembly. Values beyond
// kFarPixel (and NaN) give the smallest long, outside every viewport and colour range.
CONSOLE_ALWAYS_INLINE long PortableRoundedLong(double value) {
    if (!(std::fabs(value) < kFarPixel))
        return std::numeric_limits<long>::min();
    const double shifted = value + kRoundShift;
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// A pixel offset or a colour rounded half to even, as an integer. On x86-64 one conversion
// rounds it, in the processor's rounding mode (to nearest, ties to even, which nothing here
// changes), and gives the smallest long for anything beyond a long and for NaN, outside every
// viewport and colour range, so far values need no test of their own.
CONSOLE_ALWAYS_INLINE long RoundedLong(double value) {
#if defined(__x86_64__) || defined(_M_X64)
    return _mm_cvtsd_si64(_mm_set_sd(value));
#else
    return PortableRoundedLong(value);
#endif
}

// The pixel of a world point (of a pixel offset without a window): px = ox + round((x - wx1)
// * sx), py = oy + round((wy2 - y) * sy) with the products in double from the singles, counted
// from the viewport's corner; false when it lies outside the viewport.
CONSOLE_ALWAYS_INLINE bool MapPoint(const PointRaster& r, float x, float y, std::uint8_t*& pixel) {
    const double fx = (static_cast<double>(x) - r.wx1) * r.sx;
    const double fy = (r.wy2 - static_cast<double>(y)) * r.sy;
    // Unsigned, so that 0 <= px < limit_x is one comparison and far points wrap harmlessly.
    const unsigned long px =
        static_cast<unsigned long>(r.origin_x) + static_cast<unsigned long>(RoundedLong(fx));
    if (px >= r.limit_x)
        return false;
    const unsigned long py =
        static_cast<unsigned long>(r.origin_y) + static_cast<unsigned long>(RoundedLong(fy));
    if (py >= r.limit_y)
        return false;
    pixel = r.view_pixels + py * static_cast<unsigned long>(r.width) + px;
    return true;
}

// One unit of service for an operation compiled into the programs.
CONSOLE_ALWAYS_INLINE void SpendServiceUnit() {
#if defined(__x86_64__) && defined(__GNUC__)
    // Two instructions on the budget in memory. Written in C++, g++ loads it into a register,
    // keeps a spilled copy and stores it back, six instructions at each of the nine point
    // operations of a vortelis cell.
    asm goto("subq $1, %0\n\tjs %l[service]" : "+m"(g_service.budget) : : "cc" : service);
    return;
service:
    ServiceAfterWork();
#else
    if (--g_service.budget < 0) [[unlikely]]
        ServiceAfterWork();
#endif
}

// What a point operation does with a point outside the viewport: nothing, unless the screen
// is in the text mode, which has no points at all.
CONSOLE_ALWAYS_INLINE void PointOutside(const PointRaster& r) {
    if (!r.view_pixels) [[unlikely]]
        FailIllegalFunctionCall();
}

}  // namespace console::detail
