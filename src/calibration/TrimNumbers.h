#pragma once

#include <cstdint>
#include <string_view>

namespace sorvain {

// A decimal trim value read like the C library's atof: the longest numeric prefix after
// leading white space, 0 when there is none. Independent of the process locale, so a decimal
// comma locale cannot cut "1.25" short.
double ParseTrimDecimal(std::string_view text);

// A hexadecimal register value: the text after the first "0x" (any case) up to the first
// character that is not a hex digit. A token without "0x" is read as plain hex.
uint32_t ParseTrimHex(std::string_view text);

}  // namespace sorvain
