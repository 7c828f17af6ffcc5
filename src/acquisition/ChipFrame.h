#pragma once

#include <array>
#include <cstdint>

namespace sorvain {

inline constexpr int kFrameColumns = 24;
// Rows 0-23 hold the latest frame, or a series' averages once it ended; rows 24-47 keep the
// store's layout and no output reads them. The series sums are kept in their own store.
inline constexpr int kFrameStoreRows = 48;
// The first row past any frame.
inline constexpr int kKineticSumRow = 24;

// The frame store of one chip.
using ChipFrame = std::array<std::array<int32_t, kFrameColumns>, kFrameStoreRows>;

// Frame edge chosen by the frame-size radio: 0 is 12x12, anything else 24x24.
inline constexpr int FrameWidthFor(int frameSizeRadio) {
    return frameSizeRadio == 0 ? 12 : 24;
}

}  // namespace sorvain
