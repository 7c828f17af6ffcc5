/*
 * Turns a grid description into named regions with their pixels listed. LayRegionGrid checks the
 * request first, from single fields up to whether the last region still fits the frame, and builds
 * regions only once nothing is wrong. Each box is then placed by stepping the pitch from the
 * origin, and CirclePixels or RectPixels lists the pixels it covers.
 */
#include "acquisition/RegionGrid.h"

#include <algorithm>

namespace sorvain {
namespace {

std::string Size(int frameSize) {
    return std::to_string(frameSize) + " x " + std::to_string(frameSize);
}

std::vector<RegionPixel> CirclePixels(const RegionPixel& top, const RegionPixel& size) {
    // A pixel is within when its centre is: the box's inscribed circle, or ellipse for a box
    // that is not square.
    const double cr = top.row + size.row / 2.0, cc = top.col + size.col / 2.0;
    const double rr = size.row / 2.0, rc = size.col / 2.0;
    std::vector<RegionPixel> pixels;
    for (int r = top.row; r < top.row + size.row; ++r)
        for (int c = top.col; c < top.col + size.col; ++c) {
            // Distances are scaled by the half sizes, so one test against 1 serves circle and
            // ellipse alike. A 3 x 3 box keeps all nine pixels (a corner gives 0.44 + 0.44), while
            // a 4 x 4 box loses its four corners (0.56 + 0.56).
            const double dr = (r + 0.5 - cr) / rr, dc = (c + 0.5 - cc) / rc;
            if (dr * dr + dc * dc <= 1.0)
                pixels.push_back({r, c});
        }
    return pixels;
}

}  // namespace

std::vector<Region> LayRegionGrid(const RegionGrid& g, int frameSize, std::string& problem) {
    problem.clear();
    if (frameSize != 12 && frameSize != 24)
        problem = "the frame size is 12 or 24";
    else if (g.chips.empty())
        problem = "the grid has no chip";
    else if (std::any_of(g.chips.begin(), g.chips.end(), [](int c) { return c < 1 || c > 4; }))
        problem = "a chip is 1 to 4";
    else if (g.rows < 1 || g.cols < 1 || g.rows > frameSize || g.cols > frameSize)
        problem = "rows and columns take 1 to " + std::to_string(frameSize);
    else if (g.size.row < 1 || g.size.col < 1)
        problem = "a region's size is 1 pixel at least";
    else if ((g.rows > 1 && g.pitch.row < 1) || (g.cols > 1 && g.pitch.col < 1))
        problem = "the pitch is 1 pixel at least";
    else if (g.origin.row < 0 || g.origin.col < 0)
        problem = "the origin lies outside the " + Size(frameSize) + " frame";
    if (!problem.empty())
        return {};
    // The last region's far corner decides for the whole grid. On a 12 frame from origin 0, three
    // rows of size 4 at pitch 4 end at row 0 + 2 * 4 + 4 - 1 = 11 and fit; size 5 ends at 12 and
    // is refused. A pitch below the size passes, so boxes may overlap.
    const int lastRow = g.origin.row + (g.rows - 1) * g.pitch.row + g.size.row - 1;
    const int lastCol = g.origin.col + (g.cols - 1) * g.pitch.col + g.size.col - 1;
    if (lastRow >= frameSize || lastCol >= frameSize) {
        problem = "the grid leaves the " + Size(frameSize) +
                  " frame: its last region reaches row " + std::to_string(lastRow) + ", column " +
                  std::to_string(lastCol);
        return {};
    }
    // Only the chips before i are searched, so find returning position i means no earlier match;
    // {2, 3, 2} is refused at i = 2.
    for (size_t i = 0; i < g.chips.size(); ++i)
        if (std::find(g.chips.begin(), g.chips.begin() + i, g.chips[i]) != g.chips.begin() + i) {
            problem = "chip " + std::to_string(g.chips[i]) + " is named twice";
            return {};
        }
    std::vector<Region> regions;
    for (const int chip : g.chips) {
        const std::string prefix = g.chips.size() > 1 ? std::to_string(chip) + ":" : "";
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.cols; ++c) {
                Region region;
                region.name = prefix + static_cast<char>('A' + r) + std::to_string(c + 1);
                region.chip = chip;
                const RegionPixel top{g.origin.row + r * g.pitch.row,
                                      g.origin.col + c * g.pitch.col};
                // A circle leaves rect empty, which makes RegionsJson save it as a pixel list.
                if (g.circle) {
                    region.pixels = CirclePixels(top, g.size);
                } else {
                    region.rect = RegionRect{top.row, top.col, g.size.row, g.size.col};
                    region.pixels = RectPixels(*region.rect);
                }
                regions.push_back(std::move(region));
            }
    }
    return regions;
}

}  // namespace sorvain
