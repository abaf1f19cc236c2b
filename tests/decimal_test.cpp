// The browser build converts numbers through the C library, the native build through
// to_chars and from_chars: both must give the same text and the same values.
#include "core/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using console::detail::Parsed;

TEST(Decimal, ParsingAgreesWithTheCLibraryFallback) {
    // clang-format off
    const char* const cases[] = {
        "0", "-0", "1", "2.5", ".5", "5.", "-.25", "137.5", "1e10", "1E-10", "3.4028235e38", "3.4028236e38", "1e39",
        "1e-45", "1e-46", "1e-50", "7e-46", "1.17549435e-38", "16777217", "0.1", "123456789012345678901234567890",
        "inf", "-inf", "nan", "infinity", "", "-", ".", "+1", " 1", "1 ", "0x10", "1e", "1e+", "e5", "1.2.3", "--1",
        "1d5", "12abc",
    };
    // clang-format on
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        // Both results are compared first. The values count only when both parsers report Ok, so
        // what a refused text leaves in a and b doesn't matter.
        float a = -1, b = -1;
        const Parsed pa = console::detail::ParseReal(text, a),
                     pb = console::detail::ParseRealWithCLibrary(text, b);
        EXPECT_EQ(pa, pb);
        if (pa == Parsed::Ok && pb == Parsed::Ok) {
            // Comparing bytes tells -0 from 0, which == would not. NaN is let through separately,
            // since two NaNs may differ in their bits.
            EXPECT_TRUE(std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)))
                << a << " " << b;
        }
        // The same texts go through the double versions because the range differs: 1e39 is beyond
        // a single but an ordinary double.
        double da = -1, db = -1;
        const Parsed qa = console::detail::ParseReal(text, da),
                     qb = console::detail::ParseRealWithCLibrary(text, db);
        EXPECT_EQ(qa, qb);
        if (qa == Parsed::Ok && qb == Parsed::Ok && !std::isnan(da)) {
            EXPECT_EQ(da, db);
        }
    }
}

TEST(Decimal, FormattingAndRoundTripsAgreeForRandomSingles) {
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; ++i) {
        // Random bit patterns, rather than random values, spread the samples over all exponents,
        // including the very small subnormal numbers. The fixed seed makes a failure repeatable.
        const std::uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            continue;
        char a[64], b[64];
        // Six digits after the point make seven significant ones, the precision that printed
        // numbers use.
        const std::string text(console::detail::Scientific(value, 6, a));
        ASSERT_EQ(text, std::string(console::detail::ScientificWithCLibrary(value, 6, b))) << bits;
        char exact[64];
        // Eight digits after the point make nine significant ones, enough to identify any single.
        // Both parsers must therefore give back exactly the value that was formatted.
        const std::string full(console::detail::Scientific(value, 8, exact));
        float back = 0, back_c = 0;
        ASSERT_EQ(console::detail::ParseReal(full, back), Parsed::Ok) << full;
        ASSERT_EQ(console::detail::ParseRealWithCLibrary(full, back_c), Parsed::Ok) << full;
        ASSERT_EQ(back, value) << full;
        ASSERT_EQ(back_c, value) << full;
    }
}

// Journals write clock readings as text that must read back as the same double, in both builds.
TEST(Decimal, RoundTripTextReadsBackExactlyBothWays) {
    // clang-format off
    std::vector<double> values = {0.0, -0.0, 0.1, 1.0 / 3, 45000.5, 45000.123, 86399.99, 5e-324, 1e-300,
                                  2.2250738585072014e-308, std::nextafter(86400.0, 0.0), 1e300};
    // clang-format on
    std::mt19937_64 random(99);
    for (int i = 0; i < 100000; ++i) {
        double value;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.push_back(value);
        // The shift leaves 53 bits, as many as a double holds exactly, and ldexp scales them to at
        // least 0 and below 1. With only the top bit set this gives 0.5, or 43200 seconds.
        values.push_back(std::ldexp(static_cast<double>(bits >> 11), -53) * 86400);  // a time of day
    }
    for (const double value : values) {
        char a[64], b[64];
        const std::string native(console::detail::RoundTrip(value, a));
        const std::string c_library(console::detail::RoundTripWithCLibrary(value, b));
        // The two texts need not be identical. Each is read by both parsers, so text written by
        // one build is also checked with the other build's reader.
        for (const std::string& text : {native, c_library}) {
            double back = 1, back_c = 1;
            ASSERT_EQ(console::detail::ParseReal(text, back), Parsed::Ok) << text;
            ASSERT_EQ(console::detail::ParseRealWithCLibrary(text, back_c), Parsed::Ok) << text;
            // The comparison is by bytes so that -0.0 in the list has to keep its sign.
            ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
            ASSERT_EQ(std::memcmp(&back_c, &value, sizeof value), 0) << text;
        }
    }
}

}  // namespace
