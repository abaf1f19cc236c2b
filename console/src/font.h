#pragma once
// Embedded 8x16 and 8x8 code page 866 fonts: glyph n of a font starts at n * height, one byte
// per row, most significant bit leftmost.
#include <array>
#include <cstdint>

#include "console/export.h"

namespace console::detail {

CONSOLE_API extern const std::array<std::uint8_t, 256 * 16> kFont8x16;
CONSOLE_API extern const std::array<std::uint8_t, 256 * 8> kFont8x8;

}  // namespace console::detail
