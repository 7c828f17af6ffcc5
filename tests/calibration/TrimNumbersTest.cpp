/*
 * Checks the two parsers that turn trim text into numbers. Decimal results are compared with what
 * strtod returns for the same text, hexadecimal ones with a table of expected values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "calibration/TrimNumbers.h"

namespace sorvain {
namespace {

// The C library in the "C" locale is the reference for decimal values.
TEST(TrimDecimal, ReadsLikeAtofInTheCLocale) {
    // The value is 1e350, beyond the range of a double, so infinity is expected despite the
    // negative exponent.
    const std::string hugeMantissa = "1" + std::string(400, '0') + "e-50";
    const std::string tinyFraction = "0." + std::string(400, '0') + "1";
    // The exponent does not fit a 64-bit integer; the expected result is zero.
    const std::string tinyLongExponent = "1e-99999999999999999999999";
    const std::string cases[] = {
        "1.5",
        "-2.25",
        "1e3",
        "abc",
        "3abc",
        "+4",
        ".5",
        "-.5e1",
        "0x10",
        "0X1p-2",
        "0x",
        "0xg",
        "0x-1",
        "+-1",
        "--1",
        "-abc",
        "-0x",
        "-0xg",
        "-",
        "-.e1",
        "1e",
        "1.5e+",
        "\v7",
        "\f-8.5",
        "inf",
        "-Infinity",
        "1e400",
        "-1e400",
        "1e-400",
        "1e-310",
        "0.1",
        "-0",
        "00012.50x",
        "1,5",
        hugeMantissa,
        tinyFraction,
        tinyLongExponent,
    };
    for (const std::string& text : cases) {
        const double expected = std::strtod(text.c_str(), nullptr);
        const double got = ParseTrimDecimal(text);
        // "-0x" reads as -0.0 but "-abc" as 0.0, which compare equal, so the sign is checked
        // separately.
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << text;
        EXPECT_EQ(got, expected) << text;
    }
    // NaN is unequal even to itself, so it cannot be in the table.
    EXPECT_TRUE(std::isnan(ParseTrimDecimal("nan")));
}

// Reading stops at the first character that is no hex digit, so "0x0x1f" gives 0. Nine digits keep
// their low 32 bits, but 2 to the power 64 gives 0xFFFFFFFF.
TEST(TrimHex, ReadsTheDigitsAfterThePrefix) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0x88", 136},
        {"0X0F", 15},
        {"0X1F", 31},
        {"0x1f", 31},
        {"0x2", 2},
        {"0x", 0},
        {"0xzz", 0},
        {"0x1g5", 1},
        {"ab0x10", 16},
        {"0x0x1f", 0},
        {"0x-5", 0},
        {"0xFFFFFFFF", 0xFFFFFFFF},
        {"0x123456789", 0x23456789},
        {"0x10000000000000000", 0xFFFFFFFF},
        // without the prefix the whole token is hexadecimal
        {"15", 21},
        {"2", 2},
        {"ff", 255},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTrimHex(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace sorvain
