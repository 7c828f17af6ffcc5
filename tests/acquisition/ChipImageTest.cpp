/*
 * Checks the path from chip count and dpi to a grey picture and back. Cell sizes come first,
 * because both the image and the drawing are laid out from them; frames are then drawn into the
 * image with a divisor that turns values into greys. Later tests add a record of drawn greys,
 * which lets a redraw skip unchanged cells, and the grid, which turns a picture point back into a
 * chip and pixel. Chip indexes start at 0 and fill the squares left to right, then down.
 */
#include "acquisition/ChipGrid.h"
#include "acquisition/ChipImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace sorvain {
namespace {

TEST(ChipImageTest, CellSizesFollowDpiAndChipCount) {
    // The cell edge scales with the dpi and drops the fraction: 14 * 120 / 96 = 17.5 gives 17, and
    // 7 * 144 / 96 = 10.5 gives 10. Chip counts outside 1..4 still get a size, and a dpi of zero
    // or less gives cells of 0, not negative ones.
    struct Case {
        int chips, dpi, cell24;
    } const cases[] = {
        {1, 96, 14}, {2, 96, 7}, {4, 96, 7}, {1, 120, 17}, {3, 144, 10},
        {0, 96, 14}, {5, 96, 7}, {1, -5, 0}, {2, 0, 0},
    };
    for (const Case& c : cases) {
        const CellSizes cells = CellSizesFor(c.chips, c.dpi);
        EXPECT_EQ(cells.g_nCellSize24, c.cell24) << c.chips << " chips at " << c.dpi;
        // Twice the edge for half the cells per side keeps a chip's square the same for both frame
        // sizes: 12 * 28 = 24 * 14 = 336.
        EXPECT_EQ(cells.g_nCellSize12, 2 * c.cell24) << c.chips << " chips at " << c.dpi;
    }
}

TEST(ChipImageTest, ImageAndPaintAreaAt96Dpi) {
    struct Case {
        int chips;
        // One chip fills 24 * 14 = 336 pixels each way. Two stand side by side in 7-pixel cells, 2
        // * 168 wide and 168 high. A third needs the second row, so three chips take as much room
        // as four.
        ImageSize size;
    } const cases[] = {{1, {336, 336}}, {2, {336, 168}}, {3, {336, 336}}, {4, {336, 336}}};
    for (const Case& c : cases) {
        const CellSizes cells = CellSizesFor(c.chips, 96);
        const MemoryImage image = CreateMemoryImage(c.chips, cells);
        EXPECT_EQ((ImageSize{image.width, image.height}), c.size) << c.chips;
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(c.size.width * c.size.height));
        EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), 0),
                  static_cast<long>(image.pixels.size()))
            << "starts black";
        EXPECT_EQ(PaintArea(image, cells, c.chips), c.size) << c.chips;
    }
}

TEST(ChipImageTest, PaintAreaIsCutToAnImageMadeForFewerChips) {
    const CellSizes cells = CellSizesFor(2, 96);
    const MemoryImage image = CreateMemoryImage(2, cells);
    // Four chips would need 336 rows, but the image made for two has 168, so the area must stop at
    // the image's edge.
    EXPECT_EQ(PaintArea(image, cells, 4), (ImageSize{336, 168}));
    EXPECT_EQ(PaintArea(MemoryImage{}, cells, 1), (ImageSize{0, 0}));
}

TEST(ChipImageTest, GreyIsValueOverDivisorWithinBlackAndWhite) {
    // The quotient is cut, not rounded (509 / 2 gives 254), and must be limited before it is
    // narrowed to a byte: 100000 / 2 = 50000 would otherwise wrap to 80. A divisor of zero or less
    // leaves the value undivided.
    struct Case {
        int32_t value, divisor;
        uint8_t grey;
    } const cases[] = {
        {4095, 16, 255},    {15, 16, 0},      {16, 16, 1},    {510, 2, 255},
        {509, 2, 254},      {100000, 2, 255}, {-1, 16, 0},    {-100000, 2, 0},
        {INT32_MIN, 16, 0}, {200, 0, 200},    {200, -4, 200}, {INT32_MAX, 16, 255},
    };
    const CellSizes cells = CellSizesFor(1, 96);
    for (const Case& c : cases) {
        MemoryImage image = CreateMemoryImage(1, cells);
        ChipFrame frame{};
        frame[0][0] = c.value;
        DrawChipImage(image, cells, 0, frame, 0, c.divisor, false);
        EXPECT_EQ(image.at(0, 0), c.grey) << c.value << " / " << c.divisor;
        // A 12x12 cell is 28 pixels wide here, so 27 is its last pixel and 28 the first of column
        // 1, whose value is 0.
        EXPECT_EQ(image.at(27, 27), c.grey) << "whole cell";
        EXPECT_EQ(image.at(28, 0), 0) << "next cell";
    }
}

TEST(ChipImageTest, FlipMirrorsColumnsButKeepsRows) {
    const CellSizes cells = CellSizesFor(1, 96);  // 12x12 cells of 28 pixels
    ChipFrame frame{};
    // Multiples of the divisor 16 make the expected greys exactly 10, 20 and 30, one for each of
    // three corners.
    frame[0][0] = 10 * 16;
    frame[0][11] = 20 * 16;
    frame[11][0] = 30 * 16;
    MemoryImage plain = CreateMemoryImage(1, cells);
    DrawChipImage(plain, cells, 0, frame, 0, 16, false);
    MemoryImage flipped = CreateMemoryImage(1, cells);
    DrawChipImage(flipped, cells, 0, frame, 0, 16, true);

    EXPECT_EQ(plain.at(0, 0), 10);
    EXPECT_EQ(plain.at(335, 0), 20);
    EXPECT_EQ(plain.at(0, 335), 30);
    // Flipped, column 0 becomes the twelfth cell, which starts at 11 * 28 = 308; pixel 307 still
    // belongs to column 10, which is 0.
    EXPECT_EQ(flipped.at(308, 0), 10);
    EXPECT_EQ(flipped.at(307, 0), 0);
    EXPECT_EQ(flipped.at(0, 0), 20);
    EXPECT_EQ(flipped.at(335, 335), 30);
    EXPECT_EQ(flipped.at(335, 0), 10);
}

TEST(ChipImageTest, ChipsTakeTheirSquaresOfTheGrid) {
    const CellSizes cells = CellSizesFor(4, 96);  // squares of 168 pixels
    MemoryImage image = CreateMemoryImage(4, cells);
    ChipFrame frame{};
    frame[0][0] = 16 * 50;
    for (int j = 0; j < 4; ++j) {
        // A different grey per chip shows which square each index went to, and that drawing one
        // chip leaves the others' squares alone.
        frame[0][0] = 16 * (50 + j);
        DrawChipImage(image, cells, j, frame, 1, 16, false);
    }
    EXPECT_EQ(image.at(0, 0), 50);
    EXPECT_EQ(image.at(168, 0), 51);
    EXPECT_EQ(image.at(0, 168), 52);
    EXPECT_EQ(image.at(168, 168), 53);
    EXPECT_EQ(image.at(167, 167), 0);
    // 175 is 168 + 7, the start of cell (1, 1) in the last square, so only the one 7-pixel cell
    // may be lit.
    EXPECT_EQ(image.at(175, 175), 0) << "second cell of chip 4";
}

TEST(ChipImageTest, FrameSizeRadioDecidesWhatIsDrawn) {
    const CellSizes cells = CellSizesFor(4, 96);
    ChipFrame frame{};
    for (int r = 0; r < 24; ++r) {
        frame[r].fill(16 * 40);
    }
    // This marker lies outside the 12x12 part, so it may show only when the frame is drawn 24
    // wide.
    frame[23][23] = 16 * 90;
    frame[24][0] = 16 * 200;  // first kinetic sum row: never drawn

    MemoryImage small = CreateMemoryImage(4, cells);
    DrawChipImage(small, cells, 0, frame, 0, 16, false);
    EXPECT_EQ(small.at(167, 167), 40) << "12x12 shows columns 0-11 only, in 14-pixel cells";

    MemoryImage large = CreateMemoryImage(4, cells);
    DrawChipImage(large, cells, 0, frame, 1, 16, false);
    // Cell 23 starts at 23 * 7 = 161, so pixel 160 is the last one of cell 22 and keeps 40.
    EXPECT_EQ(large.at(161, 161), 90) << "cell of row 23, column 23";
    EXPECT_EQ(large.at(160, 160), 40);
    // Row 24 would start at 24 * 7 = 168, the top of the third chip's square, and show there as
    // 200.
    EXPECT_EQ(large.at(0, 168), 0) << "row 24 lies below the chip";
}

TEST(ChipImageTest, RedrawAfterTwelveToTwentyFourOverwritesInPlace) {
    const CellSizes cells = CellSizesFor(1, 96);
    MemoryImage image = CreateMemoryImage(1, cells);
    ChipFrame frame{};
    for (int r = 0; r < 12; ++r) {
        std::fill_n(frame[r].begin(), 12, 16 * 100);
    }
    DrawChipImage(image, cells, 0, frame, 0, 16, false);
    ASSERT_EQ(image.at(335, 335), 100);
    DrawChipImage(image, cells, 0, frame, 1, 16, false);
    // 24 cells of 14 pixels now: the old 12x12 values fill the top-left quarter only.
    EXPECT_EQ(image.at(167, 167), 100);
    // Column 12 starts at 12 * 14 = 168 and holds 0. The first drawing left 100 here, so black
    // cells have to be painted too.
    EXPECT_EQ(image.at(168, 0), 0);
    EXPECT_EQ(image.at(0, 168), 0);
}

TEST(ChipImageTest, TwoChipImageHasOnlyTheTopRow) {
    const CellSizes cells = CellSizesFor(2, 96);
    MemoryImage image = CreateMemoryImage(2, cells);
    ChipFrame frame{};
    for (auto& row : frame) {
        row.fill(16 * 60);
    }
    // Indexes 2 and 3 are valid chips, but their squares start at row 168, just past the last row
    // of this image; -1 and 4 are no chips at all. Neither kind may write outside the pixels.
    for (int j : {-1, 2, 3, 4}) {
        DrawChipImage(image, cells, j, frame, 1, 16, false);
    }
    EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), 0),
              static_cast<long>(image.pixels.size()))
        << "no chip of the missing bottom row reaches the image";
    DrawChipImage(image, cells, 1, frame, 1, 16, false);
    EXPECT_EQ(image.at(168, 0), 60);
    EXPECT_EQ(image.at(335, 167), 60);
    EXPECT_EQ(image.at(167, 0), 0);
}

TEST(ChipImageTest, DrawingWithoutImageDoesNothing) {
    MemoryImage none;
    DrawChipImage(none, CellSizes{}, 0, ChipFrame{}, 0, 16, false);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.pixels.empty());
}

TEST(ChipImageTest, ContrastDivisorSteps) {
    // The divisor falls by one every 7 positions, as 16 - pos / 7: 97 / 7 = 13 gives 3 and 98 / 7
    // = 14 gives 2. Position 150 would give -5, so the result is held at 2.
    struct Case {
        int pos;
        int32_t divisor;
    } const cases[] = {{0, 16}, {6, 16}, {7, 15},  {13, 15}, {14, 14},
                       {97, 3}, {98, 2}, {100, 2}, {-5, 16}, {150, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(ContrastDivisor(c.pos), c.divisor) << c.pos;
    }
}

}  // namespace
}  // namespace sorvain

namespace sorvain {
namespace {

// Only cells whose grey changed are drawn again: a cell painted over behind the record's back
// stays as it is, unless the frame size, cell edge or a clear made the record unknown.
TEST(ChipImageTest, DrawChipChangesDrawsOnlyChangedCells) {
    const CellSizes cells{7, 14};
    const ChipGrid grid{cells};
    MemoryImage image = CreateMemoryImage(4, cells);
    PixelGrid<int32_t> frame{};
    for (auto& row : frame) {
        row.fill(160);  // grey 10
    }
    // A fresh record knows no greys, so the first call draws every cell.
    DrawnChip drawn;
    DrawChipChanges(image, grid, 1, frame, 12, 16, drawn);
    const int32_t x0 = 12 * 14;
    ASSERT_EQ(image.at(x0, 0), 10);
    // Painted straight into the image, so the record still says 10 for this cell and the next call
    // has no reason to touch it.
    image.pixels[x0] = 99;  // cell (0, 0) of chip 2
    frame[2][3] = 320;
    DrawChipChanges(image, grid, 1, frame, 12, 16, drawn);
    EXPECT_EQ(image.at(x0, 0), 99) << "unchanged cell left alone";
    EXPECT_EQ(image.at(x0 + 3 * 14, 2 * 14), 20) << "changed cell drawn";

    DrawChipChanges(image, grid, 1, frame, 24, 16, drawn);
    EXPECT_EQ(image.at(x0, 0), 10) << "a new frame size draws every cell";

    // Each chip needs its own record; sharing one would compare this chip's greys with the
    // other's.
    DrawnChip chip1;
    DrawChipChanges(image, grid, 0, frame, 24, 16, chip1);
    ClearChipSquare(image, cells, 1, drawn);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const bool chip2 = x >= x0 && y < x0;
            const bool chip1 = x < x0 && y < x0;
            EXPECT_EQ(image.at(x, y) != 0, chip1) << x << "," << y << (chip2 ? " chip 2" : "");
            // Stops at the first wrong pixel; a misplaced square could otherwise print thousands
            // of failures.
            if (HasFailure()) {
                return;
            }
        }
    }
    // The frame is the same as before the clear. If the clear had not reset the record, no cell
    // would count as changed and the square would stay black.
    DrawChipChanges(image, grid, 1, frame, 24, 16, drawn);
    EXPECT_EQ(image.at(x0, 0), 10) << "a cleared square draws every cell";
}

}  // namespace
}  // namespace sorvain

namespace sorvain {
namespace {

// Every frame pixel is drawn where the grid says, and the grid reads the same pixel back from
// any point of its cell, flips and both widths included; points off the chips read nothing.
TEST(ChipGridTest, EveryCellReadsBackAsThePixelDrawnThere) {
    // Made for three chips, the grid still has two full rows, so index 3 is found as well. Indexes
    // 1 and 3 are flipped.
    ChipGrid grid{CellSizes{7, 14}, 3, {false, true, false, true}};
    for (int width : {12, 24}) {
        for (int j = 0; j < 4; ++j) {
            for (int row = 0; row < width; ++row) {
                for (int column = 0; column < width; ++column) {
                    const PictureRect at = grid.CellOf(j, width, row, column);
                    ASSERT_EQ(at.width, grid.CellEdge(width));
                    // The two opposite corners of a cell catch an edge that is off by one on
                    // either side.
                    for (const auto& [dx, dy] : {std::pair{0, 0}, {at.width - 1, at.height - 1}}) {
                        const auto pixel = grid.PixelAt(j, width, at.left + dx, at.top + dy);
                        ASSERT_TRUE(pixel) << width << " " << j << " " << row << " " << column;
                        EXPECT_EQ(pixel->row, row);
                        EXPECT_EQ(pixel->column, column);
                        EXPECT_EQ(grid.ChipAt(at.left + dx, at.top + dy), j);
                    }
                }
            }
        }
    }
    // Flipped chip 2: its column 0 is the right-most cell of its square.
    EXPECT_EQ(grid.CellOf(1, 12, 0, 0).left, 168 + 11 * 14);
    // Plain integer division would turn -1 / 168 into 0 and report the first chip, so negative
    // points need a check of their own.
    EXPECT_FALSE(grid.ChipAt(-1, 0));
    EXPECT_FALSE(grid.ChipAt(336, 0));
    EXPECT_FALSE(grid.PixelAt(0, 12, 200, 10)) << "a point of chip 2 is none of chip 1's";
    const ChipGrid twoChips{CellSizes{7, 14}, 2};
    EXPECT_FALSE(twoChips.ChipAt(10, 200)) << "two chips fill one row";
    EXPECT_EQ(GreyOf(4095, 16), 255);
    EXPECT_EQ(GreyOf(15, 16), 0);
    EXPECT_EQ(GreyOf(-40, 2), 0);
    EXPECT_EQ(GreyOf(100, 0), 100);
}

}  // namespace
}  // namespace sorvain
