#pragma once
// Force-included into the browser build of the console. Emscripten 3.1.6's libc++ lacks
// std::bit_cast and the floating-point std::to_chars / std::from_chars that the console uses;
// these stand-ins give the same results through the C library, whose formatting and parsing
// are exact (correctly rounded) as well.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

namespace suite_compat {

inline to_chars_result FormatWithPrintf(char* first, char* last, double value, chars_format format,
                                        int precision) {
    const char* pattern = format == chars_format::scientific ? "%.*e"
                          : format == chars_format::fixed    ? "%.*f"
                                                             : "%.*g";
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, pattern, precision, value);
    if (n < 0 || n >= static_cast<int>(sizeof buffer) || n > last - first)
        return {last, errc::value_too_large};
    std::memcpy(first, buffer, static_cast<size_t>(n));
    return {first + n, errc{}};
}

// The C parser accepts more than from_chars does (blanks, '+', hexadecimal); those forms are
// turned away or cut short as from_chars would.
template <class T, T (*Parse)(const char*, char**)>
from_chars_result ParseWithStrto(const char* first, const char* last, T& value) {
    const char* p = first;
    if (p != last && *p == '-')
        ++p;
    if (p == last || !(*p == '.' || (*p >= '0' && *p <= '9') || *p == 'i' || *p == 'I' || *p == 'n' ||
                       *p == 'N'))
        return {first, errc::invalid_argument};
    if (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        last = p + 1;  // from_chars reads the 0 and stops at the x
    const string text(first, last);
    char* end = nullptr;
    errno = 0;
    const T parsed = Parse(text.c_str(), &end);
    if (end == text.c_str())
        return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE && (parsed == 0 || parsed > 1 || parsed < -1))
        return {stop, errc::result_out_of_range};  // overflow, or underflow to zero
    value = parsed;
    return {stop, errc{}};
}

}  // namespace suite_compat

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
    return suite_compat::FormatWithPrintf(first, last, value, format, precision);
}
inline to_chars_result to_chars(char* first, char* last, float value, chars_format format, int precision) {
    return suite_compat::FormatWithPrintf(first, last, value, format, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
    return suite_compat::ParseWithStrto<double, std::strtod>(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
    return suite_compat::ParseWithStrto<float, std::strtof>(first, last, value);
}

}  // namespace std
