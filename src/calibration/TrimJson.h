#pragma once

#include <string>
#include <string_view>

#include "calibration/TrimStore.h"

namespace sorvain {

// The trim store as one JSON object: source ("file", "eeprom" or "none"), status (the
// calibration status line), chipsParsed, eepromTrim and the four chips with their fields
// under their own names. Doubles are written with 17 significant digits, so they read back
// to the same value.
std::string TrimStoreJson(const CTrimStore& store, std::string_view source,
                          std::string_view status);

}  // namespace sorvain
