#pragma once
// Decimal text of floating-point numbers, exact (correctly rounded) both ways. The standard
// library's floating-point to_chars and from_chars where it has them; the browser build's
// library lacks them, and there the C library's printf and strtod, exact as well, stand in.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace console::detail {

enum class Parsed { Ok, OutOfRange, Invalid };

// value in scientific notation with precision digits after the point ("1.234568e+07"), through
// the C library; empty when it does not fit the buffer.
inline std::string_view ScientificWithCLibrary(double value, int precision, char (&buffer)[64]) {
    const int n = std::snprintf(buffer, sizeof buffer, "%.*e", precision, value);
    if (n < 0 || n >= static_cast<int>(sizeof buffer))
        return {};
    return {buffer, static_cast<std::size_t>(n)};
}

// ParseReal through the C library, whose parser accepts more than from_chars does (blanks,
// '+', hexadecimal): those forms are turned away first.
template <class T>
Parsed ParseRealWithCLibrary(std::string_view text, T& value) {
    const char* p = text.data();
    const char* const last = p + text.size();
    if (p != last && *p == '-')
        ++p;
    if (p == last ||
        !(*p == '.' || (*p >= '0' && *p <= '9') || *p == 'i' || *p == 'I' || *p == 'n' || *p == 'N'))
        return Parsed::Invalid;
    if (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return Parsed::Invalid;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const T parsed = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(copy.c_str(), &end))
                                                : static_cast<T>(std::strtod(copy.c_str(), &end));
    if (end != copy.c_str() + copy.size())
        return Parsed::Invalid;
    if (errno == ERANGE && (parsed == 0 || parsed > 1 || parsed < -1))
        return Parsed::OutOfRange;
    value = parsed;
    return Parsed::Ok;
}

// Decimal text of value that reads back as exactly value, through the C library: the fewest of
// 15, 16 or 17 significant digits that do (17 always do).
inline std::string_view RoundTripWithCLibrary(double value, char (&buffer)[64]) {
    int n = 0;
    for (int precision = 15; precision <= 17; ++precision) {
        n = std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (n < 0 || n >= static_cast<int>(sizeof buffer))
            return {};
        if (std::strtod(buffer, nullptr) == value)
            break;
    }
    return {buffer, static_cast<std::size_t>(n)};
}

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L

inline std::string_view Scientific(double value, int precision, char (&buffer)[64]) {
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision);
    if (result.ec != std::errc{})
        return {};
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

// Parses the whole of text as from_chars reads a number: an optional minus, digits with an
// optional point, an optional exponent ("inf" and "nan" too). OutOfRange: too large for T, or
// too small to be anything but zero.
template <class T>
Parsed ParseReal(std::string_view text, T& value) {
    const char* const last = text.data() + text.size();
    const auto result = std::from_chars(text.data(), last, value);
    if (result.ptr != last || result.ec == std::errc::invalid_argument)
        return Parsed::Invalid;
    return result.ec == std::errc::result_out_of_range ? Parsed::OutOfRange : Parsed::Ok;
}

// The shortest decimal text of value that reads back as exactly value.
inline std::string_view RoundTrip(double value, char (&buffer)[64]) {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec != std::errc{})
        return {};
    return {buffer, static_cast<std::size_t>(result.ptr - buffer)};
}

#else

inline std::string_view Scientific(double value, int precision, char (&buffer)[64]) {
    return ScientificWithCLibrary(value, precision, buffer);
}
template <class T>
Parsed ParseReal(std::string_view text, T& value) {
    return ParseRealWithCLibrary(text, value);
}
inline std::string_view RoundTrip(double value, char (&buffer)[64]) {
    return RoundTripWithCLibrary(value, buffer);
}

#endif

}  // namespace console::detail
