// The number format of PrintNumber: every finite single prints as a sign position, the value
// rounded to 7 significant digits (no leading zero before the point, no trailing zeros after
// it, exponent form only when the fixed form would need more than 7 digits) and a blank; the
// printed text reads back as that rounded value. A non-finite value is an "Overflow".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/program.h"
#include "core/core.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    float value;
    std::memcpy(&value, data, 4);

    if (!std::isfinite(value)) {
        try {
            console::detail::FormatNumber(value);
        } catch (const console::ProgramEnd& end) {
            if (end.message() != console::detail::kOverflow)
                __builtin_trap();
            return 0;
        }
        __builtin_trap();  // a non-finite value printed
    }

    const std::string text = console::detail::FormatNumber(value);
    if (text.size() < 3 || text.back() != ' ')
        __builtin_trap();
    if (text[0] != (value < 0 ? '-' : ' '))
        __builtin_trap();
    const std::string body = text.substr(1, text.size() - 2);

    // Shape: mantissa digits with an optional point, then an optional E+dd / E-dd.
    const std::size_t e_pos = body.find('E');
    const std::string mantissa = body.substr(0, e_pos);
    int significant = 0, point = -1, first_nonzero = -1;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.') {
            if (point >= 0)
                __builtin_trap();
            point = static_cast<int>(i);
        } else if (!IsDigit(mantissa[i])) {
            __builtin_trap();
        } else if (first_nonzero >= 0 || mantissa[i] != '0') {
            if (first_nonzero < 0)
                first_nonzero = static_cast<int>(i);
            ++significant;
        }
    }
    if (mantissa.empty() || mantissa == ".")
        __builtin_trap();
    if (mantissa[0] == '0' && mantissa != "0")
        __builtin_trap();  // a leading zero
    if (point >= 0 && (mantissa.back() == '0' || mantissa.back() == '.'))
        __builtin_trap();  // trailing zeros or a bare point
    if (e_pos != std::string::npos) {
        const std::string exponent = body.substr(e_pos + 1);
        if (exponent.size() < 3 || (exponent[0] != '+' && exponent[0] != '-') || !IsDigit(exponent[1]) ||
            !IsDigit(exponent[2]) || (exponent.size() > 3 && (exponent.size() != 4 || !IsDigit(exponent[3]))))
            __builtin_trap();
        if (!IsDigit(mantissa[0]) || mantissa[0] == '0' || (point >= 0 && point != 1))
            __builtin_trap();  // one digit before the point
    }

    // The value: the single rounded to 7 significant digits.
    char expected_text[64];
    std::snprintf(expected_text, sizeof expected_text, "%.6e", std::fabs(static_cast<double>(value)));
    const double expected = std::strtod(expected_text, nullptr);
    const double printed = std::strtod(body.c_str(), nullptr);
    if (printed != expected)
        __builtin_trap();

    // Digits written: fixed form at most 7 (zeros after the point before the first significant
    // digit count too); exponent form only when a whole number would need more than 7.
    if (e_pos == std::string::npos) {
        int written = 0;
        for (const char c : mantissa)
            written += IsDigit(c);
        if (mantissa == "0")
            written = 1;
        else if (point == 0)
            written = static_cast<int>(mantissa.size()) - 1;
        else if (mantissa[0] == '0')
            __builtin_trap();
        if (written > 7)
            __builtin_trap();
    } else if (expected >= 1 && expected < 1e7) {
        __builtin_trap();  // a number of at most 7 whole digits needs no exponent
    }
    if (significant > 7)
        __builtin_trap();

    // The prompt reads the printed text back as the single nearest to the printed number.
    float read_back = 0;
    if (!console::detail::ParseNumber(text, read_back))
        __builtin_trap();
    const float nearest = std::strtof(text.c_str(), nullptr);
    if (read_back != nearest)
        __builtin_trap();
    return 0;
}
