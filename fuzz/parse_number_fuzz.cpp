// The line parser of the numeric prompt against an independent reading of the same grammar:
// blanks around, an optional sign, digits with at most one decimal point, an optional exponent
// (E or D); the value is the nearest single, and a line beyond the single range is refused.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/core.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The line as strtof reads it, or false when it is not one decimal number.
bool Grammar(std::string_view line, std::string& normal) {
    std::size_t b = 0, e = line.size();
    while (b < e && line[b] == ' ')
        ++b;
    while (e > b && line[e - 1] == ' ')
        --e;
    line = line.substr(b, e - b);
    normal.clear();
    if (line.empty()) {
        normal = "0";
        return true;
    }
    std::size_t i = 0;
    if (line[i] == '+' || line[i] == '-')
        normal += line[i++];
    int digits = 0, points = 0;
    for (; i < line.size() && (IsDigit(line[i]) || line[i] == '.'); ++i) {
        if (line[i] == '.' && ++points > 1)
            return false;
        digits += line[i] != '.';
        normal += line[i];
    }
    if (digits == 0)
        return false;
    if (i < line.size() && std::strchr("eEdD", line[i]) && line[i] != '\0') {
        normal += 'e';
        ++i;
        if (i < line.size() && (line[i] == '+' || line[i] == '-'))
            normal += line[i++];
        int exponent_digits = 0;
        for (; i < line.size() && IsDigit(line[i]); ++i, ++exponent_digits)
            normal += line[i];
        if (exponent_digits == 0)
            return false;
    }
    return i == line.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    float value = 12345.0f;
    const bool accepted = console::detail::ParseNumber(line, value);

    std::string normal;
    if (!Grammar(line, normal)) {
        if (accepted)
            __builtin_trap();  // not a number, yet taken
        return 0;
    }
    errno = 0;
    const float expected = std::strtof(normal.c_str(), nullptr);
    if (std::isinf(expected)) {
        if (accepted)
            __builtin_trap();  // beyond the single range, yet taken
        return 0;
    }
    if (!accepted)
        __builtin_trap();  // a valid number refused
    std::uint32_t got_bits, want_bits;
    std::memcpy(&got_bits, &value, 4);
    std::memcpy(&want_bits, &expected, 4);
    if (got_bits != want_bits)
        __builtin_trap();  // not the nearest single
    return 0;
}
