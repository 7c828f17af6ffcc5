/*
 * Sizes and paints the grey picture of the chips, leaving the geometry to ChipGrid. Both drawing
 * functions end in DrawChip, which turns each value into a grey and fills its cell, cut to the
 * image. DrawChipImage paints the whole frame, while DrawChipChanges hands over a DrawnChip record
 * so that unchanged cells are skipped. That record must describe what the square really holds, so
 * ClearChipSquare resets it.
 */
#include "acquisition/ChipImage.h"

#include "acquisition/ChipGrid.h"

#include <algorithm>
#include <cstring>

namespace sorvain {

namespace {

constexpr int kMaxDpi = 2400;

}  // namespace

CellSizes CellSizesFor(int chipsInstalled, int dpi) {
    const int d = std::clamp(dpi, 0, kMaxDpi);
    // Multiplying before dividing keeps the precision: at 96 dpi four chips give 7 and 14, a
    // single chip 14 and 28, while 120 dpi gives 840 / 96 = 8 for four.
    const int32_t c = std::clamp(chipsInstalled, 1, 4) == 1 ? 7 * d / 48 : 7 * d / 96;
    return CellSizes{c, 2 * c};
}

ImageSize MemoryImageSize(int chipsInstalled, const CellSizes& cells) {
    const ChipGrid grid{cells, chipsInstalled};
    return {grid.Squares().width * grid.Square(), grid.Squares().height * grid.Square()};
}

MemoryImage CreateMemoryImage(int chipsInstalled, const CellSizes& cells) {
    const ImageSize size = MemoryImageSize(chipsInstalled, cells);
    MemoryImage image;
    image.width = size.width;
    image.height = size.height;
    image.pixels.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height), 0);
    return image;
}

namespace {

void Fill(MemoryImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
          uint8_t grey) {
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width;
        std::memset(row + left, grey, static_cast<size_t>(right - left));
    }
}

// Draws the chip's cells; with drawn, only those whose grey differs from what it records.
template <typename Frame>
void DrawChip(MemoryImage& image, const ChipGrid& grid, int j, const Frame& frame, int n,
              int32_t contrastDivisor, DrawnChip* drawn) {
    if (image.empty() || j < 0 || j > 3) {
        return;
    }
    const int32_t cell = grid.CellEdge(n);
    if (cell <= 0) {
        return;
    }
    // The record is indexed by n, so greys kept for another width or cell edge say nothing about
    // the present cells; then every cell is painted and recorded afresh.
    const bool known = drawn != nullptr && drawn->n == n && drawn->cell == cell;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            const uint8_t grey = GreyOf(frame[i][k], contrastDivisor);
            const PictureRect at = grid.CellOf(j, n, i, k);
            if (drawn != nullptr) {
                // The record goes by screen cell, not frame column, so after a change of flip the
                // comparison is still with the grey shown at that place.
                const int x = grid.flips[static_cast<size_t>(j)] ? n - 1 - k : k;
                uint8_t& was = drawn->grey[i * n + x];
                if (known && was == grey) {
                    continue;
                }
                was = grey;
            }
            const int32_t right = std::min(at.left + at.width, image.width);
            const int32_t bottom = std::min(at.top + at.height, image.height);
            if (at.left < right && at.top < bottom) {
                Fill(image, at.left, at.top, right, bottom, grey);
            }
        }
    }
    if (drawn != nullptr) {
        drawn->n = n;
        drawn->cell = cell;
    }
}

ChipGrid GridOf(const CellSizes& cells, int j, bool flip) {
    ChipGrid grid{cells};
    // The clamp only keeps the array index in range; DrawChip still refuses a j outside 0-3.
    grid.flips[static_cast<size_t>(std::clamp(j, 0, 3))] = flip;
    return grid;
}

}  // namespace

void DrawChipImage(MemoryImage& image, const CellSizes& cells, int j, const ChipFrame& frame,
                   int frameSizeRadio, int32_t contrastDivisor, bool flip) {
    DrawChip(image, GridOf(cells, j, flip), j, frame, FrameWidthFor(frameSizeRadio),
             contrastDivisor, nullptr);
}

void DrawChipChanges(MemoryImage& image, const ChipGrid& grid, int j,
                     const PixelGrid<int32_t>& values, int width, int32_t contrastDivisor,
                     DrawnChip& drawn) {
    DrawChip(image, grid, j, values, width, contrastDivisor, &drawn);
}

void ClearChipSquare(MemoryImage& image, const CellSizes& cells, int j, DrawnChip& drawn) {
    // Done before the early return, so the record is forgotten even if nothing is painted. No
    // frame with cells has width 0, so the next DrawChipChanges paints all its cells.
    drawn.n = 0;
    if (image.empty() || j < 0 || j > 3) {
        return;
    }
    const int32_t square = ChipGrid{cells}.Square();
    // Left and top are cut to the image as well, so right - left can't go negative and become a
    // huge memset length in Fill.
    const int32_t left = std::min((j % 2) * square, image.width);
    const int32_t top = std::min((j / 2) * square, image.height);
    Fill(image, left, top, std::min(left + square, image.width),
         std::min(top + square, image.height), 0);
}

ImageSize PaintArea(const MemoryImage& image, const CellSizes& cells, int chipsInstalled) {
    // The paint handler's own measure: 12 cells of a 12x12 frame a square.
    const ImageSize grid = ChipGrid{cells, chipsInstalled}.Squares();
    const int32_t square = std::max(0, 12 * cells.g_nCellSize12);
    return ImageSize{std::min(grid.width * square, image.width),
                     std::min(grid.height * square, image.height)};
}

int32_t ContrastDivisor(int contrastPos) {
    // Integer division makes steps of seven slider positions: 0-6 give 16, 50 gives 16 - 7 = 9,
    // and 98-100 give 2.
    return 16 - std::clamp(contrastPos, 0, 100) / 7;
}

}  // namespace sorvain
