#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvain {

// Texts of dialog edits. Both readers allow blanks (space, tab) around the entry and a leading
// '+' or '-', and use '.' as the decimal point whatever the locale.

// A decimal number: digits with an optional point (a digit on at least one side) and an
// optional exponent ("2.5", "-.5", "1e3"). Not hex, inf, nan, a decimal comma, nor a value
// beyond the range of a double.
std::optional<double> ParseNumberText(std::string_view text);

// Decimal digits only; a value beyond the range of long long saturates, so it still reads as
// an integer that is out of any range.
std::optional<long long> ParseIntegerText(std::string_view text);

// A float as the edits show it: at most six significant digits, 1.0 as "1", 0.1f as "0.1".
std::string FloatEditText(double value);

}  // namespace sorvain
