#pragma once

#include <array>
#include <optional>

#include "acquisition/ChipFrameValue.h"
#include "acquisition/ChipGrid.h"
#include "acquisition/PixelRule.h"

namespace sorvain {

// What the picture shows of one chip: its last frame, or its series' per-pixel averages.
struct ShownChip {
    // A series average holds the integer averages the text prints as its values, no raw
    // readings or codes, and the frame average of those; it counts as complete.
    ChipFrameValue frame;
    int averagedFrames = 0;     // the complete frames a series average is over; 0: one frame
    PixelGrid<double> means{};  // a series average's exact per-pixel means

    bool SeriesAverage() const { return averagedFrames > 0; }
    // Outlined in the picture and counted beside it, by the one rule; a series average has no
    // raw readings to mark.
    bool Marked(int row, int column) const {
        return !SeriesAverage() &&
               (IsSaturated(frame.raw[row][column]) || IsFlagged(frame.codes[row][column]));
    }
};

// Each chip's shown frame by chip index 0-3; nothing where the picture is black.
using ShownChips = std::array<std::optional<ShownChip>, 4>;

// Everything a repaint shows besides the picture's pixels: what each chip's square holds and
// the grid it was drawn on, so that read-outs, marks and counts are of the pixels on screen.
struct PictureContent {
    ChipGrid grid;
    ShownChips chips;
};

}  // namespace sorvain
