#pragma once

#include <array>
#include <cstdint>

#include <QMetaType>

namespace sorvain {

// One chip's last frame as the window keeps it: a copy, never the session's buffers.
struct ChipValues {
    int chip = 1;   // 1..4
    int chips = 1;  // chips installed when it was taken
    int width = 12;
    bool complete = true;
    int64_t average = 0;
    double seconds = 0.0;  // monotonic clock, for intervals between frames
    std::array<std::array<int32_t, 24>, 24> values{};
    std::array<std::array<int32_t, 24>, 24> raw{};  // hb * 256 + lb as the instrument sent it
    std::array<std::array<int32_t, 24>, 24> codes{};
};

// Corrected values from here up sit at the top of the range.
inline constexpr int32_t kTopOfRange = 4095;

inline bool Flagged(const ChipValues& chip, int row, int column) {
    return chip.values[row][column] >= kTopOfRange || chip.codes[row][column] != 0;
}

inline int FlaggedCount(const ChipValues& chip) {
    int count = 0;
    for (int r = 0; r < chip.width; ++r)
        for (int c = 0; c < chip.width; ++c)
            count += Flagged(chip, r, c);
    return count;
}

}  // namespace sorvain

Q_DECLARE_METATYPE(sorvain::ChipValues)
