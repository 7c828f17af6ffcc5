#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvain {

// A pixel of a chip frame: its row and column, as the data files number them.
struct RegionPixel {
    int row = 0;
    int col = 0;
    friend auto operator<=>(const RegionPixel&, const RegionPixel&) = default;
};

// A rectangle of pixels: top-left row and column, then its extent.
struct RegionRect {
    int row = 0;
    int col = 0;
    int rows = 1;
    int cols = 1;
    friend bool operator==(const RegionRect&, const RegionRect&) = default;
};

// A named spot on one chip: a rectangle or a set of pixels, in the pixel coordinates of the
// frame size its set was drawn in.
struct Region {
    std::string name;
    int chip = 1;                     // 1..4
    std::optional<RegionRect> rect;   // as drawn; pixels then hold it pixel by pixel
    std::vector<RegionPixel> pixels;  // sorted, each once
    friend bool operator==(const Region&, const Region&) = default;
};

// A chip's background: each pixel's value to take off, from one frame or a series' average,
// with when and how it was taken so that a reader can judge whether it still fits.
struct RegionBackground {
    int frameSize = 12;  // 12 or 24; it applies to frames of this size only
    std::string source;  // "last frame" or "series average"
    int frames = 1;      // complete frames it is the mean of
    std::string time;    // ISO 8601, when it was taken
    double intTimeMs = 0.0;
    bool lowGain = true;
    int binning = 0;
    std::vector<double> values;  // frameSize * frameSize, row by row
    friend bool operator==(const RegionBackground&, const RegionBackground&) = default;
};

inline constexpr int kDefaultF0Frames = 5;
inline constexpr size_t kMaxRegions = 1000;
inline constexpr size_t kMaxRegionNameBytes = 100;
inline constexpr int kMaxF0Frames = 100000;

// The regions of interest in use, with the chips' backgrounds.
struct RegionSet {
    int frameSize = 12;  // the frame size the regions are drawn in: 12 or 24
    std::vector<Region> regions;
    std::array<std::optional<RegionBackground>, 4> backgrounds;  // per chip 1..4
    int f0Frames = kDefaultF0Frames;  // complete frames whose mean is F0 for dF/F0
    std::filesystem::path file;       // where it was loaded from or saved to; empty: neither
    friend bool operator==(const RegionSet&, const RegionSet&) = default;
};

// The pixels of a rectangle, row by row.
std::vector<RegionPixel> RectPixels(const RegionRect& rect);

// The region's pixels on a frame of width (12 or 24), drawn at drawnSize. A region drawn at 12
// covers each of its pixels' 2x2 blocks at 24; a region drawn at 24 covers at 12 the pixels
// whose whole 2x2 block lies in it, so a frame is never measured beyond what was drawn (a
// region narrower than a block has no pixel at 12).
std::vector<RegionPixel> RegionPixelsOn(const Region& region, int drawnSize, int width);

// Why the region cannot be part of a set drawn at frameSize; empty when it can.
std::string RegionProblem(const Region& region, int frameSize);

// Why set is not a sound set of regions (a region's problem, a name used twice, too many
// regions, a background of the wrong size); empty when it is sound.
std::string RegionSetProblem(const RegionSet& set);

// Lines describing the set for a data file's header: one per region, one per background.
std::vector<std::string> RegionLines(const RegionSet& set);

}  // namespace sorvain
