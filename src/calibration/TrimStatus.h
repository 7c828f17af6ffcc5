#pragma once

#include <span>
#include <string>
#include <string_view>

#include "calibration/TrimStore.h"

namespace sorvain {

inline constexpr std::string_view kTrimLoadedText = "Device Trim Loaded: ";
inline constexpr std::string_view kTrimLoadedOnArrivalText = "Device trim loaded: ";
inline constexpr std::string_view kTrimNotLoadedText = "Device Trim Data Not Loaded";

// The calibration status after reading trim.dat: the loaded text with all four chip names
// joined by single blanks (empty names keep their blanks), or the not-loaded text.
std::string TrimFileStatusText(const CTrimStore& store);

// The status after an EEPROM load: prefix plus the IDs of the chips that loaded, joined by
// single blanks; the not-loaded text when none did.
std::string EepromTrimStatusText(std::string_view prefix, std::span<const std::string> chipIds);

}  // namespace sorvain
