#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "acquisition/ChipImage.h"

namespace sorvain {

// A rectangle of the picture, in its pixels.
struct PictureRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A pixel of a chip's frame: chip index 0-3, the frame's row and column.
struct FramePixel {
    int j = 0;
    int row = 0;
    int column = 0;
};

// How the chips lie in the picture, for whoever draws it or reads it back: chips in a 2x2 grid
// (1 top left, 2 top right, 3 bottom left, 4 bottom right; one chip needs one square, two the
// top row), a frame of width N in N x N cells that cover the chip's square whatever N is, a
// flip mirroring the columns only.
struct ChipGrid {
    CellSizes cells;
    int chipsInstalled = 4;
    std::array<bool, 4> flips{};

    // The edge of one chip's square.
    int32_t Square() const;
    // Squares across and down.
    ImageSize Squares() const;
    int32_t CellEdge(int width) const;
    // Where pixel (row, column) of chip index j's frame of this width is drawn.
    PictureRect CellOf(int j, int width, int row, int column) const;
    // The chip index whose square holds the picture's point; nothing outside the grid.
    std::optional<int> ChipAt(int32_t x, int32_t y) const;
    // The frame pixel drawn at the point, for chip index j's frame of this width.
    std::optional<FramePixel> PixelAt(int j, int width, int32_t x, int32_t y) const;
};

// The grey of a corrected value: value / divisor, limited to 0-255; a divisor below 1 counts
// as 1. A series average or a hand-made frame may be negative: it shows black.
uint8_t GreyOf(int32_t value, int32_t contrastDivisor);

}  // namespace sorvain
