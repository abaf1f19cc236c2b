#pragma once
// The numeric conventions of the programs: variables are floats, expressions are evaluated in
// double and rounded to single when stored; a result beyond single precision stops the program
// with "Overflow", a logarithm of a non-positive number with "Illegal function call".
#include <cmath>
#include <cstdint>
#include <cstring>

#include "console/detail/fast_path.h"
#include "console/export.h"

namespace console {

namespace detail {
[[noreturn]] CONSOLE_API void FailOverflow();
}

// Stores a double as a single; a value beyond the single range is an "Overflow".
inline float ToSingle(double value) {
    const float stored = static_cast<float>(value);
#if defined(__wasm__)
    // An exponent of all ones is an infinity or NaN: one integer mask, where V8 would build the
    // constants of the floating-point test in registers at every store.
    std::uint32_t bits;
    std::memcpy(&bits, &stored, sizeof bits);
    if ((bits & 0x7F800000u) == 0x7F800000u) [[unlikely]]
        detail::FailOverflow();
#else
    if (!std::isfinite(stored)) [[unlikely]]
        detail::FailOverflow();
#endif
    return stored;
}

// Round to nearest, ties to even (2.5 gives 2, 3.5 gives 4). Below 2^52 the sum with 2^52
// (of the value's sign) leaves only the integer part, rounded in the current (nearest-even)
// mode; from 2^52 on every double is whole.
inline double RoundHalfEven(double value) {
    constexpr double kTwoTo52 = 4503599627370496.0;
    if (!(std::fabs(value) < kTwoTo52))
        return value;
    const double shift = std::copysign(kTwoTo52, value);
    return (value + shift) - shift;
}

// std::floor itself. Without SSE4.1 (which the x86-64 baseline lacks) the compilers mostly
// call the C library for it, whose floor is one rounding instruction on processors that have
// SSE4.1. Floors written out of SSE2 measured slower in the programs' point loops: rounding
// with a branch on the step down, which is as likely as not in their sums, and truncation,
// whose two conversions lengthen the path from one point's colour to the next.
inline double Floor(double value) {
    return std::floor(value);
}
inline double Abs(double value) {
    return std::fabs(value);
}

// These are service points of the console, so that a window stays responsive in long sums.
// The cosine sums call them once per term, so they are compiled into the programs.
CONSOLE_ALWAYS_INLINE double Sin(double radians) {
    detail::SpendServiceUnit();
    return std::sin(radians);
}
CONSOLE_ALWAYS_INLINE double Cos(double radians) {
    detail::SpendServiceUnit();
    return std::cos(radians);
}
CONSOLE_ALWAYS_INLINE double Exp(double value) {
    detail::SpendServiceUnit();
    return std::exp(value);
}
// Natural logarithm; zero or a negative value is an "Illegal function call".
CONSOLE_API double Log(double value);
// A negative base with a fractional exponent is an "Illegal function call".
CONSOLE_API double Pow(double base, double exponent);
CONSOLE_API double Sqrt(double value);

}  // namespace console
