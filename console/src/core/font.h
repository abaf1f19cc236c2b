#pragma once
// Embedded 8x16 and 8x8 code page 866 fonts: glyph n of a font starts at n * height, one byte
// per row, most significant bit leftmost.
#include <array>
#include <cstdint>

namespace console::detail {

extern const std::array<std::uint8_t, 256 * 16> kFont8x16;
extern const std::array<std::uint8_t, 256 * 8> kFont8x8;

// The same tables for tests outside the library, which exports no data but its fast path.
const std::array<std::uint8_t, 256 * 16>& Font8x16();
const std::array<std::uint8_t, 256 * 8>& Font8x8();

}  // namespace console::detail
