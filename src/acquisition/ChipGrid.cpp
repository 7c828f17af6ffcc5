/*
 * Maps frame pixels to rectangles of the picture and picture points back to frame pixels, in
 * integer arithmetic. CellOf and PixelAt place a chip's square by the same j % 2 and j / 2 offsets
 * and mirror columns by the same formula, so the two must change together. PixelAt first asks
 * ChipAt whether the point lies in that chip's square.
 */
#include "acquisition/ChipGrid.h"

#include <algorithm>

namespace sorvain {

int32_t ChipGrid::Square() const {
    return std::max(0, 24 * cells.g_nCellSize24);
}

ImageSize ChipGrid::Squares() const {
    const int chips = std::clamp(chipsInstalled, 1, 4);
    if (chips == 1)
        return {1, 1};
    return {2, chips == 2 ? 1 : 2};
}

int32_t ChipGrid::CellEdge(int width) const {
    return width == 12 ? cells.g_nCellSize12 : cells.g_nCellSize24;
}

PictureRect ChipGrid::CellOf(int j, int width, int row, int column) const {
    const int32_t cell = CellEdge(width);
    const int x = flips[static_cast<size_t>(j)] ? width - 1 - column : column;
    // With j 3, width 12, cell 14, row 2 and flipped column 0, x is 11: left 168 + 154 = 322, top
    // 168 + 28 = 196.
    return {(j % 2) * width * cell + x * cell, (j / 2) * width * cell + row * cell, cell, cell};
}

std::optional<int> ChipGrid::ChipAt(int32_t x, int32_t y) const {
    const int32_t square = Square();
    const ImageSize squares = Squares();
    if (square <= 0 || x < 0 || y < 0 || x >= squares.width * square ||
        y >= squares.height * square)
        return std::nullopt;
    return (y / square) * 2 + x / square;
}

std::optional<FramePixel> ChipGrid::PixelAt(int j, int width, int32_t x, int32_t y) const {
    const int32_t cell = CellEdge(width);
    if (j < 0 || j > 3 || cell <= 0 || ChipAt(x, y) != j)
        return std::nullopt;
    const int row = (y - (j / 2) * width * cell) / cell;
    const int across = (x - (j % 2) * width * cell) / cell;
    if (row >= width || across >= width)
        return std::nullopt;
    return FramePixel{j, row, flips[static_cast<size_t>(j)] ? width - 1 - across : across};
}

uint8_t GreyOf(int32_t value, int32_t contrastDivisor) {
    return static_cast<uint8_t>(std::clamp(value / std::max<int32_t>(contrastDivisor, 1), 0, 255));
}

}  // namespace sorvain
