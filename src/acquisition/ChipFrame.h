#pragma once

#include <array>
#include <cstdint>

namespace sorvain {

inline constexpr int kFrameColumns = 24;
// Rows 0-23 hold the latest frame, rows 24-47 the kinetic sums of the same chip.
inline constexpr int kFrameStoreRows = 48;
inline constexpr int kKineticSumRow = 24;

// The frame store of one chip.
using ChipFrame = std::array<std::array<int32_t, kFrameColumns>, kFrameStoreRows>;

// Frame edge chosen by the frame-size radio: 0 is 12x12, anything else 24x24.
inline constexpr int FrameWidthFor(int frameSizeRadio) {
    return frameSizeRadio == 0 ? 12 : 24;
}

}  // namespace sorvain
