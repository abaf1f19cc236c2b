#pragma once
// The VGA default palettes as 6-bit DAC triplets, widened to 8 bits only where they are shown.
#include <array>
#include <cstdint>

namespace console::detail {

struct Dac {
    std::uint8_t r, g, b;
};

// The DAC's 6-bit level as an 8-bit value, repeating the top bits so that 63 becomes 255.
constexpr std::uint8_t DacTo8Bit(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

extern const std::array<Dac, 16> kPalette16;
extern const std::array<Dac, 256> kPalette256;

}  // namespace console::detail
