#pragma once
// The random generator, inline in the programs: maredune draws sixteen values per step, and a
// call across the library boundary for each cost more than the rest of the step's arithmetic.
#include <cstdint>

#include "console/export.h"

namespace console::detail {

struct Generator {
    std::uint32_t state = 0x50000;  // 24 bits; Randomize replaces the upper 16
};

CONSOLE_API extern Generator g_generator;

// The next state (x * 16598013 + 12820163 mod 2^24) as a value in [0, 1).
CONSOLE_ALWAYS_INLINE float NextRandom() {
    Generator& g = g_generator;
    // Unsigned arithmetic wraps modulo 2^32, which keeps the low 24 bits exact.
    g.state = (g.state * 16598013u + 12820163u) & 0xFFFFFFu;
    return static_cast<float>(g.state) * (1.0f / 16777216.0f);
}

}  // namespace console::detail
