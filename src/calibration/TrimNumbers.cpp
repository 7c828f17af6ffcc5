#include "calibration/TrimNumbers.h"

#include <charconv>
#include <limits>
#include <optional>

namespace sorvain {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithHexPrefix(std::string_view s) {
    return s.size() >= 2 && s[0] == '0' && Lower(s[1]) == 'x';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = Lower(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// A number out of the double range is either far above or far below 1; its digit position
// plus its exponent (both in the radix's own steps) says which.
bool Overflows(std::string_view number, bool hex) {
    const char exponentMark = hex ? 'p' : 'e';
    int64_t position = 0;
    bool point = false;
    bool significant = false;
    size_t i = 0;
    for (; i < number.size() && Lower(number[i]) != exponentMark; ++i) {
        if (number[i] == '.') {
            point = true;
        } else if (number[i] != '0' || significant) {
            significant = true;
            position += point ? 0 : 1;
        } else if (point) {
            --position;
        }
    }
    int64_t exponent = 0;
    bool negative = false;
    if (++i < number.size() && (number[i] == '-' || number[i] == '+')) {
        negative = number[i++] == '-';
    }
    constexpr int64_t kCap = int64_t{1} << 40;
    for (; i < number.size() && exponent < kCap; ++i) {
        exponent = exponent * 10 + (number[i] - '0');
    }
    return (hex ? position * 4 : position) + (negative ? -exponent : exponent) > 0;
}

// The unsigned number at the start of s; nothing when s does not start with one.
std::optional<double> ParseMagnitude(std::string_view s) {
    const bool hex = StartsWithHexPrefix(s);
    if (hex) {
        s.remove_prefix(2);
    }
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(s.data(), s.data() + s.size(), value,
                        hex ? std::chars_format::hex : std::chars_format::general);
    // from_chars takes a minus sign of its own; a second sign ends the number.
    const bool signedAgain = !s.empty() && s[0] == '-';
    if (ec == std::errc::result_out_of_range && !signedAgain) {
        const std::string_view number(s.data(), static_cast<size_t>(end - s.data()));
        return Overflows(number, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (ec == std::errc() && !signedAgain) {
        return value;
    }
    // Without digits after "0x" the number is the "0" before it.
    return hex ? std::optional<double>(0.0) : std::nullopt;
}

}  // namespace

double ParseTrimDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i++] == '-';
    }
    const std::optional<double> magnitude = ParseMagnitude(text.substr(i));
    if (!magnitude) {
        return 0.0;
    }
    return negative ? -*magnitude : *magnitude;
}

uint32_t ParseTrimHex(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '0' && Lower(text[i + 1]) == 'x') {
            text.remove_prefix(i + 2);
            break;
        }
    }
    // Saturates like strtoul on a 64-bit system, then keeps the low 32 bits.
    uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            break;
        }
        if (value > (std::numeric_limits<uint64_t>::max() >> 4)) {
            value = std::numeric_limits<uint64_t>::max();
            continue;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return static_cast<uint32_t>(value);
}

}  // namespace sorvain
