#pragma once

#include <QMetaType>

#include "acquisition/ChipFrameValue.h"
#include "acquisition/PixelRule.h"

namespace sorvain {

// One chip's frame as the window keeps it: a copy of the frame value, or of the chip's series
// averages once a series ended (then there is no raw reading to show).
struct ChipValues : ChipFrameValue {
    bool seriesAverage = false;
};

// A pixel the picture outlines, by the one rule: saturated or flagged.
inline bool Marked(const ChipValues& chip, int row, int column) {
    return !chip.seriesAverage &&
           (IsSaturated(chip.raw[row][column]) || IsFlagged(chip.codes[row][column]));
}

}  // namespace sorvain

Q_DECLARE_METATYPE(sorvain::ChipValues)
