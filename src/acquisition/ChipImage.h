#pragma once

#include <array>
#include <cstdint>

#include "acquisition/ChipFrame.h"
#include "acquisition/ChipFrameValue.h"
#include "acquisition/MemoryImage.h"

namespace sorvain {

// Cell edges in screen pixels; a 12x12 cell is always twice a 24x24 one, so every chip
// covers the same square whatever its frame size.
struct CellSizes {
    int32_t g_nCellSize24 = 7;
    int32_t g_nCellSize12 = 14;
};

// Cell sizes for the screen's horizontal dots per inch: a single chip gets cells twice as
// large. Chip counts outside 1-4 are taken as the nearest count; dpi is limited to 0-2400
// so that the image stays a sensible size.
CellSizes CellSizesFor(int chipsInstalled, int dpi);

// What DrawChipImage last drew into a chip's square: greys by screen cell, n x n, for that
// frame width and cell edge; n 0 when the square holds anything else.
struct DrawnChip {
    int32_t n = 0;
    int32_t cell = 0;
    std::array<uint8_t, 24 * 24> grey{};
};

// Width and height of the memory image for the chip count.
ImageSize MemoryImageSize(int chipsInstalled, const CellSizes& cells);

// A black image for the chip count: chips sit in a 2x2 grid, 1 top left, 2 top right,
// 3 bottom left, 4 bottom right; one chip needs one square, two the top row.
MemoryImage CreateMemoryImage(int chipsInstalled, const CellSizes& cells);

// Draws rows and columns 0..N-1 of the frame of chip index j (0-3) into its square, N given
// by the frame-size radio. Grey is value / contrastDivisor, limited to 0-255; a divisor below
// 1 counts as 1. A flip mirrors the columns only. Cells outside the image are skipped.
void DrawChipImage(MemoryImage& image, const CellSizes& cells, int j, const ChipFrame& frame,
                   int frameSizeRadio, int32_t contrastDivisor, bool flip);

struct ChipGrid;

// Draws chip index j's frame of this width into its square of the grid, leaving the cells that
// drawn knows to hold their grey already.
void DrawChipChanges(MemoryImage& image, const ChipGrid& grid, int j,
                     const PixelGrid<int32_t>& values, int width, int32_t contrastDivisor,
                     DrawnChip& drawn);

// Makes the square of chip index j (0-3) black again.
void ClearChipSquare(MemoryImage& image, const CellSizes& cells, int j, DrawnChip& drawn);

// The part of the image that is shown and saved for the chip count, cut to the image.
ImageSize PaintArea(const MemoryImage& image, const CellSizes& cells, int chipsInstalled);

// Corrected value per grey step for a contrast slider position (0-100, limited to it):
// 16 at the left end down to 2 at the right.
int32_t ContrastDivisor(int contrastPos);

}  // namespace sorvain
