#pragma once

#include <cstdint>

namespace sorvain {

// The one rule for marking pixels, shared by the picture, the counts and every data file.
// A pixel is saturated when its coarse reading is at the chip's full scale: the raw high byte
// has both nibbles at 15, as the converter reports when the light goes past its range.
inline constexpr uint8_t kRawHighFullScale = 0xFF;

inline constexpr bool IsSaturated(uint16_t raw) {
    return (raw >> 8) == kRawHighFullScale;
}

// A pixel is flagged when its fine reading disagrees with its coarse one (a non-zero
// consistency code): its value is the coarse estimate.
inline constexpr bool IsFlagged(int32_t code) {
    return code != 0;
}

// The top of the corrected values' nominal 12-bit range, for judging a level against it.
inline constexpr double kCorrectedFullScale = 4095.0;

inline constexpr const char* kSaturatedRuleText =
    "saturated: pixels at the chip's full scale (raw high byte 255, the top of the coarse "
    "reading)";
inline constexpr const char* kFlaggedRuleText =
    "flagged: pixels whose fine reading disagrees with the coarse one (non-zero consistency "
    "code); their value is the coarse estimate";

}  // namespace sorvain
