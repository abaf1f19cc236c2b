#pragma once
// The part of the console's state that the operations compiled into the programs work on:
// PlotPoint, ReadPoint, SetColor, PollKey, Random and the service of every operation. The
// growing models call them millions of times a second, so they are inline in the programs
// rather than called across the library boundary. This record is the only copy of what it
// holds; the library reads and writes these fields where it needs them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "console/export.h"

namespace console::detail {

// A colour index in the screen's pixels. A type of its own rather than a byte, so that a
// store to a pixel cannot alias anything else (a byte store may alias any object), and the
// compiler may keep the fields of this record, and the program's variables, in registers
// across the plots of a loop.
enum class Pixel : std::uint8_t {};

// The service counter: when the run is called at a service point (see docs/architecture.md).
// Every service point spends one unit of the budget, and the run is called when it falls below
// zero, so the budget counts the service points that may pass without the run. PollKey also
// calls it once the empty polls reach poll_target, and every library operation and clock
// reading while wanted is set. The run arms all of it at once (ArmService in core/service.h),
// never field by field, so that the operations done are always counted exactly.
struct ServiceCounter {
    std::int64_t budget = std::int64_t{1} << 30;
    std::uint64_t empty_polls = 0;  // PollKey calls that found no key
    std::uint64_t poll_target = ~std::uint64_t{0};
    bool wanted = false;
};

struct FastPath {
    ServiceCounter service{};
    std::uint64_t keys_waiting = 0;  // keys in the console's queue

    // The random generator's 24-bit state; Randomize replaces its upper 16 bits.
    std::uint32_t random_state = 0x50000;

    // The screen: colour indices row by row, width to a row; no pixels in the text mode.
    Pixel* pixels = nullptr;
    // The viewport's top-left pixel, which is also the origin of pixel offsets: a point's
    // pixel is corner[py * width + px]. Set with view_x1 and view_y1, which place it.
    Pixel* corner = nullptr;
    long width = 0;
    // The viewport: its top-left pixel and its size; 0 by 0 in the text mode, so that every
    // point falls outside.
    long view_x1 = 0, view_y1 = 0;
    unsigned long view_width = 0, view_height = 0;
    // The world window's left and top edges and its scale factors. They are singles, the
    // factors rounded to single when computed (that rounding decides which world points share
    // a pixel), held in doubles so that the mapping, which works in double, takes them as
    // they are. Without a window 0, 0, 1 and -1, which map every pixel offset onto itself.
    double wx1 = 0, wy2 = 0, sx = 1, sy = -1;

    unsigned long max_colour = 15;  // the mode's largest colour index
    Pixel foreground = Pixel{7};
    // Set whenever the screen may have changed; the run clears it when it takes the change.
    bool screen_changed = false;
};

// The record's layout is part of the library's ABI: the programs have its offsets compiled in.
// A change needs a new SONAME (the project's major version) and `tools/abi --update`; these
// checks make an unintended one fail to compile: on LP64 systems (64-bit Linux), and in
// WebAssembly, where long and pointers take 4 bytes (the browser build compiles this header).
static_assert(offsetof(ServiceCounter, budget) == 0 && offsetof(ServiceCounter, empty_polls) == 8 &&
              offsetof(ServiceCounter, poll_target) == 16 && offsetof(ServiceCounter, wanted) == 24 &&
              sizeof(ServiceCounter) == 32);
#if defined(__LP64__)
static_assert(sizeof(FastPath) == 152);
static_assert(offsetof(FastPath, service) == 0 && offsetof(FastPath, keys_waiting) == 32 &&
              offsetof(FastPath, random_state) == 40);
static_assert(offsetof(FastPath, pixels) == 48 && offsetof(FastPath, corner) == 56 &&
              offsetof(FastPath, width) == 64 && offsetof(FastPath, view_x1) == 72 &&
              offsetof(FastPath, view_y1) == 80 && offsetof(FastPath, view_width) == 88 &&
              offsetof(FastPath, view_height) == 96);
static_assert(offsetof(FastPath, wx1) == 104 && offsetof(FastPath, wy2) == 112 &&
              offsetof(FastPath, sx) == 120 && offsetof(FastPath, sy) == 128 &&
              offsetof(FastPath, max_colour) == 136 && offsetof(FastPath, foreground) == 144 &&
              offsetof(FastPath, screen_changed) == 145);
#elif defined(__wasm32__)
static_assert(sizeof(FastPath) == 112);
static_assert(offsetof(FastPath, service) == 0 && offsetof(FastPath, keys_waiting) == 32 &&
              offsetof(FastPath, random_state) == 40);
static_assert(offsetof(FastPath, pixels) == 44 && offsetof(FastPath, corner) == 48 &&
              offsetof(FastPath, width) == 52 && offsetof(FastPath, view_x1) == 56 &&
              offsetof(FastPath, view_y1) == 60 && offsetof(FastPath, view_width) == 64 &&
              offsetof(FastPath, view_height) == 68);
static_assert(offsetof(FastPath, wx1) == 72 && offsetof(FastPath, wy2) == 80 &&
              offsetof(FastPath, sx) == 88 && offsetof(FastPath, sy) == 96 &&
              offsetof(FastPath, max_colour) == 104 && offsetof(FastPath, foreground) == 108 &&
              offsetof(FastPath, screen_changed) == 109);
#endif

CONSOLE_API extern FastPath g_fast_path;

[[noreturn]] CONSOLE_API void FailIllegalFunctionCall();
// SetColor for what the inline path does not take: the checks, which refuse it.
CONSOLE_API void SetColorChecked(double colour);
// The service budget is spent at an operation compiled into the programs: the run's turn.
CONSOLE_API void ServiceAfterWork();

// Points mapping further out than this are far outside any screen (the library's drawing).
inline constexpr double kFarPixel = 1 << 30;

// Adding 1.5 * 2^52 to a double below 2^51 in size leaves only its integer part, rounded half
// to even, in the low bits of the mantissa.
inline constexpr double kRoundShift = 6755399441055744.0;
inline constexpr std::uint64_t kRoundShiftBits = 0x4338000000000000;

// A pixel offset or a colour rounded half to even, as an index: the rounded value itself from 0
// on, and 2^51 or more for a negative value (wrapped around), for one beyond 2^51 and for NaN,
// so that 0 <= index < n is one comparison and far values need no test of their own.
//
// Portable, for the browser build: the bits of the value shifted by 1.5 * 2^52 less those of
// the shift, with no conversion instruction (WebAssembly's costs a saturating sequence). From
// -2^51 to 2^51 the shifted value stays in one binade, so the difference is the rounded integer;
// further out it leaves that binade, and the difference is 2^51 or more either way.
CONSOLE_ALWAYS_INLINE std::uint64_t PortableRoundedIndex(double value) {
    const double shifted = value + kRoundShift;
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return bits - kRoundShiftBits;
}

// On x86-64 one conversion rounds it, in the processor's rounding mode (to nearest, ties to
// even, which nothing here changes), and gives the smallest long, 2^63 as an index, for
// anything beyond a long and for NaN.
CONSOLE_ALWAYS_INLINE std::uint64_t RoundedIndex(double value) {
#if defined(__x86_64__) || defined(_M_X64)
    return static_cast<std::uint64_t>(_mm_cvtsd_si64(_mm_set_sd(value)));
#else
    return PortableRoundedIndex(value);
#endif
}

// The pixel of a world point (of a pixel offset without a window):
// px = round((x - wx1) * sx), py = round((wy2 - y) * sy) from the viewport's corner, with the
// products in double from the singles; false when the point lies outside the viewport.
CONSOLE_ALWAYS_INLINE bool MapPoint(const FastPath& f, float x, float y, Pixel*& pixel) {
    const double fx = (static_cast<double>(x) - f.wx1) * f.sx;
    const double fy = (f.wy2 - static_cast<double>(y)) * f.sy;
    const std::uint64_t px = RoundedIndex(fx);
    if (px >= f.view_width)
        return false;
    const std::uint64_t py = RoundedIndex(fy);
    if (py >= f.view_height)
        return false;
    pixel = f.corner + (static_cast<unsigned long>(py) * static_cast<unsigned long>(f.width) +
                        static_cast<unsigned long>(px));
    return true;
}

// One unit of service for an operation compiled into the programs.
CONSOLE_ALWAYS_INLINE void SpendServiceUnit() {
    if (--g_fast_path.service.budget < 0) [[unlikely]]
        ServiceAfterWork();
}

// What a point operation does with a point outside the viewport: nothing, unless the screen
// is in the text mode, which has no points at all.
CONSOLE_ALWAYS_INLINE void PointOutside(const FastPath& f) {
    if (f.width == 0) [[unlikely]]
        FailIllegalFunctionCall();
}

// The next state (x * 16598013 + 12820163 mod 2^24) as a value in [0, 1).
CONSOLE_ALWAYS_INLINE float NextRandom() {
    FastPath& f = g_fast_path;
    // Unsigned arithmetic wraps modulo 2^32, which keeps the low 24 bits exact.
    f.random_state = (f.random_state * 16598013u + 12820163u) & 0xFFFFFFu;
    return static_cast<float>(f.random_state) * (1.0f / 16777216.0f);
}

}  // namespace console::detail
