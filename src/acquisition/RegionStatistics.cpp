#include "acquisition/RegionStatistics.h"

#include <algorithm>
#include <cmath>

#include "acquisition/PixelRule.h"

namespace sorvain {
namespace {

size_t SizeIndex(int width) {
    return width == 24 ? 1 : 0;
}

}  // namespace

RegionMeasure MeasurePixels(const ChipFrameValue& frame, const std::vector<RegionPixel>& pixels) {
    RegionMeasure m;
    m.complete = frame.complete;
    m.pixels = static_cast<int>(pixels.size());
    if (!frame.complete || pixels.empty())
        return m;
    double sum = 0.0;
    int32_t low = frame.values[pixels[0].row][pixels[0].col];
    int32_t high = low;
    int saturated = 0;
    for (const RegionPixel& p : pixels) {
        const int32_t v = frame.values[p.row][p.col];
        sum += v;
        low = std::min(low, v);
        high = std::max(high, v);
        saturated += IsSaturated(frame.raw[p.row][p.col]) ? 1 : 0;
    }
    const double mean = sum / static_cast<double>(pixels.size());
    // Two passes: the deviations are summed from the exact mean.
    if (pixels.size() > 1) {
        double m2 = 0.0;
        for (const RegionPixel& p : pixels) {
            const double d = frame.values[p.row][p.col] - mean;
            m2 += d * d;
        }
        m.sd = std::sqrt(m2 / static_cast<double>(pixels.size() - 1));
    }
    m.mean = mean;
    m.min = low;
    m.max = high;
    // A frame read back without raw values tells the region's count only when none of the
    // frame's pixels was saturated.
    if (frame.marks == PixelMarks::Each ||
        (frame.marks == PixelMarks::CountsOnly && frame.saturated == 0))
        m.saturated = saturated;
    return m;
}

RegionStatistics::RegionStatistics(std::shared_ptr<const RegionSet> set) : m_set(std::move(set)) {
    if (!m_set)
        m_set = std::make_shared<const RegionSet>();
    for (const Region& region : m_set->regions)
        m_pixels.push_back({RegionPixelsOn(region, m_set->frameSize, 12),
                            RegionPixelsOn(region, m_set->frameSize, 24)});
    m_baselines.resize(m_set->regions.size());
}

void RegionStatistics::Restart() {
    m_baselines.assign(m_set->regions.size(), Baseline{});
}

const std::vector<RegionPixel>& RegionStatistics::PixelsOf(size_t region, int width) const {
    return m_pixels[region][SizeIndex(width)];
}

void RegionStatistics::OnFrameFinished(const ChipFrameValue& frame) {
    m_latest.clear();
    const auto& background = m_set->backgrounds[static_cast<size_t>(frame.chip - 1)];
    const bool bgFits = background && background->frameSize == frame.width;
    for (size_t i = 0; i < m_set->regions.size(); ++i) {
        if (m_set->regions[i].chip != frame.chip)
            continue;
        const std::vector<RegionPixel>& pixels = PixelsOf(i, frame.width);
        RegionMeasure m = MeasurePixels(frame, pixels);
        m.region = i;
        if (m.mean) {
            double f = *m.mean;
            if (bgFits) {
                double sum = 0.0;
                for (const RegionPixel& p : pixels)
                    sum += background->values[static_cast<size_t>(p.row * frame.width + p.col)];
                m.background = sum / static_cast<double>(pixels.size());
                m.meanMinusBackground = *m.mean - *m.background;
                f = *m.meanMinusBackground;
            }
            Baseline& base = m_baselines[i];
            if (base.width != frame.width)
                base = Baseline{frame.width};
            if (base.frames < m_set->f0Frames) {
                base.sum += f;
                ++base.frames;
            }
            const double f0 = base.sum / base.frames;
            if (base.frames == m_set->f0Frames && f0 != 0.0)
                m.dff0 = (f - f0) / f0;
        }
        m_latest.push_back(m);
    }
}

}  // namespace sorvain
