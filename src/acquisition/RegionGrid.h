#pragma once

#include <string>
#include <vector>

#include "acquisition/Region.h"

namespace sorvain {

// A grid of regions laid on each of some chips in one action: rows x cols regions, the first
// with its top-left pixel at the origin, each next one pitch pixels further, every one a box of
// size pixels or the pixels within the circle inscribed in that box.
struct RegionGrid {
    std::vector<int> chips{1};  // 1..4, each once
    int rows = 1;
    int cols = 1;
    RegionPixel origin;       // row, column
    RegionPixel pitch{1, 1};  // rows, columns from one region's origin to the next
    RegionPixel size{1, 1};   // rows, columns of each region's box
    bool circle = false;
};

// The grid's regions drawn at frameSize, chip by chip, row by row. Each is named by its row's
// letter and its column's number ("A1", "A2", ... "B1"), after its chip and a colon ("2:A1")
// where the grid spans several chips. Empty with problem set when the grid cannot be laid:
// it leaves the frame, or a count, size or pitch is out of range.
std::vector<Region> LayRegionGrid(const RegionGrid& grid, int frameSize, std::string& problem);

}  // namespace sorvain
