/*
 * Builds the calibration status line from the store after a file read, or from a list of chip IDs
 * after an EEPROM load.
 */
#include "calibration/TrimStatus.h"

namespace sorvain {

std::string TrimFileStatusText(const CTrimStore& store) {
    if (store.m_bFileOpen == 0) {
        return std::string(kTrimNotLoadedText);
    }
    std::string text(kTrimLoadedText);
    for (int i = 0; i < kTrimChips; ++i) {
        // Names "A", empty, "B", empty end as "A", two blanks, "B", one blank.
        text += (i == 0 ? "" : " ") + store.m_chips[i].ChipName;
    }
    return text;
}

std::string EepromTrimStatusText(std::string_view prefix, std::span<const std::string> chipIds) {
    if (chipIds.empty()) {
        return std::string(kTrimNotLoadedText);
    }
    std::string text(prefix);
    for (size_t i = 0; i < chipIds.size(); ++i) {
        text += (i == 0 ? "" : " ") + chipIds[i];
    }
    return text;
}

}  // namespace sorvain
