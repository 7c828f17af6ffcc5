#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "acquisition/ChipFrame.h"
#include "acquisition/FrameSettings.h"

namespace sorvain {

// What a frame knows of which pixels are saturated or flagged. The instrument's frames know each
// pixel; a frame read back from a data file only the counts (its raw values and codes were never
// written), or nothing from a file that kept no counts.
enum class PixelMarks : uint8_t { Each, CountsOnly, None };

template <typename T>
using PixelGrid = std::array<std::array<T, kFrameColumns>, kFrameColumns>;

// One chip's frame as it finished: everything any output needs, handed on whole so that no
// listener rebuilds it from rows. Rows the frame never received hold zeros.
struct ChipFrameValue {
    int chip = 1;  // 1..4
    int width = 12;
    int rows = 0;  // rows that arrived
    bool complete = false;
    PixelGrid<int32_t> values{};  // corrected
    PixelGrid<uint16_t> raw{};    // hb * 256 + lb as the instrument sent it
    PixelGrid<uint8_t> codes{};   // consistency codes
    FrameSettings settings;       // in force when its first row arrived
    EventTime begun;
    EventTime finished;
    int64_t sum = 0;  // of the corrected values received
    // The integer frame average the text outputs print, and the exact mean; both only for a
    // complete frame, which alone is ever averaged.
    std::optional<int64_t> average;
    std::optional<double> mean;
    int saturated = 0;  // by the one pixel rule; 0 where marks is None
    int flagged = 0;
    PixelMarks marks = PixelMarks::Each;
    // Read back from a 16-bit TIFF: values outside 0..65535 were clamped there, so how many
    // is unknown, and so is the temperature.
    bool fromSixteenBits = false;

    int Pixels() const { return width * width; }
};

}  // namespace sorvain
