/*
 * Converts between the text of an edit field and numbers. Both parsers trim blanks, take off one
 * sign and apply it again at the end, so that the digits in between are read unsigned. A text that
 * is no number gives an empty result.
 */
#include "sensor/EntryText.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace sorvain {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // For " 12 " first is 1 and the last non-blank is 2, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Strips one leading sign; true when it was '-'.
bool TakeSign(std::string_view& text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        const bool negative = text.front() == '-';
        text.remove_prefix(1);
        return negative;
    }
    return false;
}

bool StartsWithDigitOrPoint(std::string_view text) {
    return !text.empty() &&
           (std::isdigit(static_cast<unsigned char>(text.front())) != 0 || text.front() == '.');
}

}  // namespace

std::optional<double> ParseNumberText(std::string_view text) {
    text = TrimBlanks(text);
    const bool negative = TakeSign(text);
    // from_chars would also take "inf", "nan" and a second sign.
    if (!StartsWithDigitOrPoint(text)) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Parsing must reach the end of the text: "1,5" stops at the comma and is refused, as is
    // "1e999", which is out of range.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<long long> ParseIntegerText(std::string_view text) {
    text = TrimBlanks(text);
    const bool negative = TakeSign(text);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    unsigned long long magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // On overflow from_chars leaves magnitude at 0, so the error code has to be tested too. The
    // lowest long long also comes this way, as its magnitude is one above kMax, and still gets its
    // exact value.
    if (result.ec == std::errc::result_out_of_range || magnitude > kMax) {
        return negative ? std::numeric_limits<long long>::min()
                        : std::numeric_limits<long long>::max();
    }
    const auto value = static_cast<long long>(magnitude);
    return negative ? -value : value;
}

std::string FloatEditText(double value) {
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so result.ptr marks the end.
    return std::string(buffer, result.ptr);
}

}  // namespace sorvain
