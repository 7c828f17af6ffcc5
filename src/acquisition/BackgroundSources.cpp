/*
 * Builds a chip's background from either its last frame or its last series average. Both ways
 * share one helper for the settings and labels, then append the pixels themselves, row by row. A
 * chip without a usable source gives an empty result.
 */
#include "acquisition/BackgroundSources.h"

namespace sorvain {
namespace {

RegionBackground Described(const ShownChip& shown, int chip, const char* source,
                           const std::string& time) {
    const FrameSettings& settings = shown.frame.settings;
    RegionBackground bg;
    bg.frameSize = shown.frame.width;
    bg.source = source;
    bg.frames = shown.SeriesAverage() ? shown.averagedFrames : 1;
    bg.time = time;
    // Chips count from 1 and the settings arrays from 0, so chip must be at least 1.
    bg.intTimeMs = settings.intTime[static_cast<size_t>(chip - 1)];
    bg.lowGain = settings.lowGain != 0;
    bg.binning = settings.binning[static_cast<size_t>(chip - 1)];
    return bg;
}

}  // namespace

std::optional<RegionBackground> LastFrameBackground(const ShownFrames& shown, int chip,
                                                    const std::string& time) {
    const auto& frame = shown.LastFrame(chip);
    // Rows that never arrived hold zeros, which would otherwise pass for measured values.
    if (!frame || !frame->frame.complete)
        return std::nullopt;
    RegionBackground bg = Described(*frame, chip, "last frame", time);
    // Only width by width cells are copied out of the 24-column grid, so in a 12x12 frame row 1
    // starts at index 12.
    for (int r = 0; r < frame->frame.width; ++r)
        for (int c = 0; c < frame->frame.width; ++c)
            bg.values.push_back(frame->frame.values[r][c]);
    return bg;
}

std::optional<RegionBackground> SeriesAverageBackground(const ShownFrames& shown, int chip,
                                                        const std::string& time) {
    const auto& average = shown.LastSeriesAverage(chip);
    if (!average)
        return std::nullopt;
    RegionBackground bg = Described(*average, chip, "series average", time);
    for (int r = 0; r < average->frame.width; ++r)
        for (int c = 0; c < average->frame.width; ++c)
            bg.values.push_back(average->means[r][c]);
    return bg;
}

}  // namespace sorvain
