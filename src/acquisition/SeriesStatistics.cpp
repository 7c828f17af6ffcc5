/*
 * Keeps a running mean and sum of squared deviations for each pixel of a chip and for its frame
 * means, so no frame needs to be stored. Add raises the chip's frame count before it updates the
 * moments, and Remove lowers it first, so AddTo and RemoveFrom both get the count after the
 * change.
 */
#include "acquisition/SeriesStatistics.h"

#include <algorithm>
#include <cmath>

namespace sorvain {
namespace {

// Welford's update, and its exact inverse for a value that was added last or earlier.
void AddTo(SeriesStatistics::Moments& m, double x, int frames) {
    // Values 10 and then 14: delta is 4, the mean becomes 12 and m2 grows by 4 * 2 = 8.
    const double delta = x - m.mean;
    m.mean += delta / frames;
    m.m2 += delta * (x - m.mean);
}

void RemoveFrom(SeriesStatistics::Moments& m, double x, int frames) {
    if (frames == 0) {
        m = {};
        return;
    }
    // Taking 14 back with frames = 1: the mean is (12 * 2 - 14) / 1 = 10, and m2 loses (14 - 10) *
    // (14 - 12) = 8.
    const double mean = (m.mean * (frames + 1) - x) / frames;
    m.m2 -= (x - mean) * (x - m.mean);
    m.mean = mean;
}

}  // namespace

void SeriesStatistics::Add(const ChipFrameValue& frame) {
    if (!frame.complete || !frame.mean || frame.chip < 1 || frame.chip > 4)
        return;
    Chip& c = m_chips[static_cast<size_t>(frame.chip - 1)];
    if (c.width != frame.width)
        c = Chip{frame.width, 0, std::vector<Moments>(static_cast<size_t>(frame.Pixels())), {}};
    ++c.frames;
    for (int r = 0; r < frame.width; ++r)
        for (int k = 0; k < frame.width; ++k)
            AddTo(c.pixels[static_cast<size_t>(r * frame.width + k)], frame.values[r][k], c.frames);
    AddTo(c.frameMeans, *frame.mean, c.frames);
}

void SeriesStatistics::Remove(const ChipFrameValue& frame) {
    if (!frame.complete || !frame.mean || frame.chip < 1 || frame.chip > 4)
        return;
    Chip& c = m_chips[static_cast<size_t>(frame.chip - 1)];
    if (c.width != frame.width || c.frames == 0)
        return;
    --c.frames;
    for (int r = 0; r < frame.width; ++r)
        for (int k = 0; k < frame.width; ++k)
            RemoveFrom(c.pixels[static_cast<size_t>(r * frame.width + k)], frame.values[r][k],
                       c.frames);
    RemoveFrom(c.frameMeans, *frame.mean, c.frames);
}

std::optional<double> SeriesStatistics::SampleSd(const Moments& m, int frames) {
    if (frames < 2)
        return std::nullopt;
    // Rounding in RemoveFrom can leave m2 slightly below zero, which sqrt would turn into NaN.
    return std::sqrt(std::max(m.m2, 0.0) / (frames - 1));
}

}  // namespace sorvain
