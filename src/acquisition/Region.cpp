/*
 * Checks regions of interest and their backgrounds, converts a region's pixels between the two
 * frame sizes, and describes a set as header text. The checks return a phrase saying what is
 * wrong, or an empty string when nothing is. The set check runs the region check on each region
 * and puts the region's number and name in front of its phrase, which is why those phrases begin
 * with a verb. Pixel lists are kept in row-then-column order without repeats, and both the size
 * conversion and the comparison with a rectangle rely on that order. No state is held between
 * calls.
 */
#include "acquisition/Region.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "protocol/PrintableText.h"

namespace sorvain {
namespace {

// RegionPixelsOn converts only between these two sizes, so allowing another one here needs a
// matching conversion there.
bool ValidFrameSize(int size) {
    return size == 12 || size == 24;
}

// A name as a message shows it: printable text only, whatever the file held.
std::string Quoted(const std::string& name) {
    return "\"" + PrintableText(name, 64) + "\"";
}

// A name in a '#' line of a data file, its quotes doubled as in a CSV field.
std::string QuotedField(const std::string& name) {
    // The name a"b comes out as "a""b", so a reader can tell an inner quote from the closing one.
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::string NameProblem(const std::string& name) {
    if (name.empty())
        return "has no name";
    // size() counts bytes, so a UTF-8 name with accented letters reaches the limit in fewer
    // characters.
    if (name.size() > kMaxRegionNameBytes)
        return "has a name longer than " + std::to_string(kMaxRegionNameBytes) + " bytes";
    // A name is one field of a line in the data files.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "has a control character in its name";
    return {};
}

}  // namespace

std::vector<RegionPixel> RectPixels(const RegionRect& rect) {
    std::vector<RegionPixel> pixels;
    // Returning here also keeps a negative extent from becoming a huge size_t in the reserve
    // below.
    if (rect.rows <= 0 || rect.cols <= 0)
        return pixels;
    pixels.reserve(static_cast<size_t>(rect.rows) * static_cast<size_t>(rect.cols));
    // Rows outside and columns inside give the sorted order of Region::pixels, so RegionProblem
    // can compare the two lists directly. Row 2, col 3 with 2 rows x 2 cols gives (2, 3), (2, 4),
    // (3, 3), (3, 4).
    for (int r = rect.row; r < rect.row + rect.rows; ++r)
        for (int c = rect.col; c < rect.col + rect.cols; ++c)
            pixels.push_back({r, c});
    return pixels;
}

std::vector<RegionPixel> RegionPixelsOn(const Region& region, int drawnSize, int width) {
    if (width == drawnSize)
        return region.pixels;
    std::vector<RegionPixel> out;
    if (drawnSize == 12 && width == 24) {
        for (const RegionPixel& p : region.pixels)
            for (int dr = 0; dr < 2; ++dr)
                for (int dc = 0; dc < 2; ++dc)
                    out.push_back({2 * p.row + dr, 2 * p.col + dc});
        // Pixel (3, 5) gives (6, 10), (6, 11), (7, 10), (7, 11), and its right neighbour then
        // starts again at row 6. Sorting restores the row-by-row order.
        std::sort(out.begin(), out.end());
        return out;
    }
    if (drawnSize == 24 && width == 12) {
        // Sorted pixels: a block is whole when all four of its pixels are found.
        auto has = [&region](int r, int c) {
            return std::binary_search(region.pixels.begin(), region.pixels.end(),
                                      RegionPixel{r, c});
        };
        // Only a block's top-left pixel, with both coordinates even, can add an output pixel, so a
        // block counts once: (6, 10) gives (3, 5) if its three partners are present. Halving keeps
        // the order, so no sort is needed.
        for (const RegionPixel& p : region.pixels)
            if (p.row % 2 == 0 && p.col % 2 == 0 && has(p.row, p.col + 1) &&
                has(p.row + 1, p.col) && has(p.row + 1, p.col + 1))
                out.push_back({p.row / 2, p.col / 2});
        return out;
    }
    return out;
}

std::string RegionProblem(const Region& region, int frameSize) {
    if (std::string name = NameProblem(region.name); !name.empty())
        return name;
    if (region.chip < 1 || region.chip > 4)
        return "names chip " + std::to_string(region.chip) + ", not one of 1 to 4";
    if (region.pixels.empty())
        return "has no pixel";
    if (region.rect && (region.rect->rows <= 0 || region.rect->cols <= 0))
        return "has an empty rectangle";
    const std::string frame = std::to_string(frameSize) + "x" + std::to_string(frameSize);
    for (size_t i = 0; i < region.pixels.size(); ++i) {
        const RegionPixel& p = region.pixels[i];
        if (p.row < 0 || p.col < 0 || p.row >= frameSize || p.col >= frameSize)
            return "reaches pixel (" + std::to_string(p.row) + ", " + std::to_string(p.col) +
                   ") outside the " + frame + " frame";
        // Demanding a strict rise catches a repeated and a misplaced pixel in one pass. The binary
        // search in RegionPixelsOn would miss pixels in an unsorted list.
        if (i > 0 && !(region.pixels[i - 1] < p))
            return "lists pixel (" + std::to_string(p.row) + ", " + std::to_string(p.col) +
                   ") twice or out of order";
    }
    // RegionLines prints the rectangle while RegionPixelsOn returns the pixels, so the two must
    // agree for the header to describe what is used.
    if (region.rect && RectPixels(*region.rect) != region.pixels)
        return "has pixels that are not its rectangle's";
    return {};
}

std::string RegionSetProblem(const RegionSet& set) {
    // This comes first because the frame size is the bound for the regions' pixels below.
    if (!ValidFrameSize(set.frameSize))
        return "frame size " + std::to_string(set.frameSize) + " is neither 12 nor 24";
    if (set.regions.size() > kMaxRegions)
        return std::to_string(set.regions.size()) + " regions are more than the " +
               std::to_string(kMaxRegions) + " a set may hold";
    if (set.f0Frames < 1 || set.f0Frames > kMaxF0Frames)
        return "f0_frames must be from 1 to " + std::to_string(kMaxF0Frames);
    std::set<std::string> names;
    for (size_t i = 0; i < set.regions.size(); ++i) {
        const Region& region = set.regions[i];
        const std::string which = "region " + std::to_string(i + 1);
        if (std::string problem = RegionProblem(region, set.frameSize); !problem.empty())
            return which + (region.name.empty() ? "" : " " + Quoted(region.name)) + " " + problem;
        // insert gives false in second when the name is already in the set. Names compare byte by
        // byte, so "A" and "a" are two names.
        if (!names.insert(region.name).second)
            return which + ": the name " + Quoted(region.name) + " is used twice";
    }
    for (size_t chip = 1; chip <= set.backgrounds.size(); ++chip) {
        const auto& bg = set.backgrounds[chip - 1];
        if (!bg)
            continue;
        const std::string which = "the background of chip " + std::to_string(chip);
        if (!ValidFrameSize(bg->frameSize))
            return which + " has frame size " + std::to_string(bg->frameSize) +
                   ", neither 12 nor 24";
        // The check above has limited frameSize to 12 or 24, so the expected count is 144 or 576.
        if (bg->values.size() != static_cast<size_t>(bg->frameSize * bg->frameSize))
            return which + " does not hold " + std::to_string(bg->frameSize) + " rows of " +
                   std::to_string(bg->frameSize) + " values";
        if (bg->frames < 1)
            return which + " is the mean of no frame";
    }
    return {};
}

// No '#' or line end is added here; a chip without a background gets no line.
std::vector<std::string> RegionLines(const RegionSet& set) {
    std::vector<std::string> lines;
    const std::string size = std::to_string(set.frameSize) + "x" + std::to_string(set.frameSize);
    lines.push_back("regions file: " + set.file.string());
    lines.push_back("regions drawn at frame size: " + size);
    lines.push_back("regions f0 frames: " + std::to_string(set.f0Frames));
    for (const Region& region : set.regions) {
        std::string shape;
        if (region.rect) {
            shape = "rectangle row " + std::to_string(region.rect->row) + " col " +
                    std::to_string(region.rect->col) + ", " + std::to_string(region.rect->rows) +
                    " rows x " + std::to_string(region.rect->cols) + " cols";
        } else {
            shape = std::to_string(region.pixels.size()) + " pixels";
        }
        lines.push_back("region " + QuotedField(region.name) + ": chip " +
                        std::to_string(region.chip) + ", " + shape);
    }
    for (size_t chip = 1; chip <= set.backgrounds.size(); ++chip) {
        const auto& bg = set.backgrounds[chip - 1];
        if (!bg)
            continue;
        char settings[96];
        // %g drops trailing zeros, so 50.0 ms prints as 50. The longest text this format can give
        // fits in the 96 bytes.
        std::snprintf(settings, sizeof settings, "integration time %g ms, %s gain, binning %d",
                      bg->intTimeMs, bg->lowGain ? "low" : "high", bg->binning);
        lines.push_back("background chip " + std::to_string(chip) + ": " + bg->source + " of " +
                        std::to_string(bg->frames) + " frame(s) at " +
                        std::to_string(bg->frameSize) + "x" + std::to_string(bg->frameSize) +
                        ", taken " + bg->time + ", " + settings);
    }
    return lines;
}

}  // namespace sorvain
