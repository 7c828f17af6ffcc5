/*
 * Measures each region on a finished frame's chip and turns its mean into F, F0 and dF/F0. A frame
 * passes from RegionStatisticsFeed to every live RegionStatistics, where MeasurePixels gives the
 * basic figures, a fitting background is taken off, and AddToBaseline collects F until F0 is
 * fixed. Pixel lists, baselines and series share the index of the set's regions, so they must be
 * sized together. Restart clears baselines and series but keeps the pixel lists.
 */
#include "acquisition/RegionStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "acquisition/PixelRule.h"

namespace sorvain {
namespace {

// Must match the constructor's order of pixel lists: 12 first, 24 second.
size_t SizeIndex(int width) {
    return width == 24 ? 1 : 0;
}

double OrNan(const std::optional<double>& value) {
    return value.value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

std::string F0NoiseText(const F0Noise& noise) {
    std::string text;
    if (noise.belowThreeSd)
        text = "F0 below 3 SD of F";
    if (noise.belowOnePercent)
        text += std::string(text.empty() ? "" : "; ") + "F0 below 1% of full scale";
    return text;
}

RegionMeasure MeasurePixels(const ChipFrameValue& frame, const std::vector<RegionPixel>& pixels) {
    RegionMeasure m;
    m.complete = frame.complete;
    m.pixels = static_cast<int>(pixels.size());
    // Leaves before pixels[0] is read, with the figures still empty rather than 0.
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
        // For values 10, 12 and 14 the squares sum to 8, and 8 / 2 gives an SD of 2.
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
    // A null set becomes an empty one, so m_set can be dereferenced without a check.
    if (!m_set)
        m_set = std::make_shared<const RegionSet>();
    for (const Region& region : m_set->regions)
        m_pixels.push_back({RegionPixelsOn(region, m_set->frameSize, 12),
                            RegionPixelsOn(region, m_set->frameSize, 24)});
    Restart();
}

// m_latest keeps the last frame's measures until the next frame clears it.
void RegionStatistics::Restart(std::optional<std::chrono::steady_clock::time_point> origin) {
    m_origin = origin;
    m_baselines.assign(m_set->regions.size(), Baseline{});
    m_series.assign(m_set->regions.size(), {});
}

const std::vector<RegionPixel>& RegionStatistics::PixelsOf(size_t region, int width) const {
    return m_pixels[region][SizeIndex(width)];
}

// Once F0 is fixed, later values change nothing until Restart or a new frame width replaces the
// baseline. With f0Frames 3 and F of 10, 14 and 12, F0 is 12 and the SD 2, so 12 is not below 6
// and belowThreeSd stays false.
void RegionStatistics::AddToBaseline(Baseline& base, double f) const {
    if (base.f0)
        return;
    base.values.push_back(f);
    if (static_cast<int>(base.values.size()) < m_set->f0Frames)
        return;
    double sum = 0.0;
    for (const double v : base.values)
        sum += v;
    const double f0 = sum / static_cast<double>(base.values.size());
    base.f0 = f0;
    // Two passes, as for a region's pixels; a single frame has no spread to judge by.
    if (base.values.size() > 1) {
        double m2 = 0.0;
        for (const double v : base.values)
            m2 += (v - f0) * (v - f0);
        const double sd = std::sqrt(m2 / static_cast<double>(base.values.size() - 1));
        base.noise.belowThreeSd = std::abs(f0) < 3.0 * sd;
    }
    base.noise.belowOnePercent = std::abs(f0) < 0.01 * kCorrectedFullScale;
    base.values.clear();
    base.values.shrink_to_fit();
}

void RegionStatistics::OnFrameFinished(const ChipFrameValue& frame) {
    m_latest.clear();
    if (!m_origin)
        m_origin = frame.begun.monotonic;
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
                // Background values lie row by row: row 2, column 3 of a 12 frame is index 27.
                for (const RegionPixel& p : pixels)
                    sum += background->values[static_cast<size_t>(p.row * frame.width + p.col)];
                m.background = sum / static_cast<double>(pixels.size());
                m.meanMinusBackground = *m.mean - *m.background;
                f = *m.meanMinusBackground;
            }
            Baseline& base = m_baselines[i];
            // A fresh baseline has width 0, so the first measured frame also passes through here.
            if (base.width != frame.width)
                base = Baseline{frame.width, {}, {}, {}};
            // Comes before the dF/F0 below, so the frame that completes F0 gets a dF/F0 too. With
            // F0 100, an F of 120 gives 0.2.
            AddToBaseline(base, f);
            if (base.f0 && *base.f0 != 0.0) {
                m.f0 = base.f0;
                m.dff0 = (f - *base.f0) / *base.f0;
                m.f0Noise = base.noise;
            }
        }
        // Incomplete frames get a point as well, filled with NaN, so the series keeps one point
        // per frame of the chip.
        m_series[i].push_back({frame.begun.monotonic, m.complete, OrNan(m.mean),
                               OrNan(m.meanMinusBackground), OrNan(m.dff0)});
        m_latest.push_back(m);
    }
}

// The old statistics are kept only weakly, so they go on receiving frames just as long as someone
// else holds the pointer Current gave out. m_current is released before the sweep, so statistics
// nobody else holds are dropped in the same call.
void RegionStatisticsFeed::Use(std::shared_ptr<const RegionSet> set) {
    if (m_current)
        m_retired.push_back(m_current);
    m_current.reset();
    if (set)
        m_current = std::make_shared<RegionStatistics>(std::move(set));
    std::erase_if(m_retired, [](const std::weak_ptr<RegionStatistics>& s) { return s.expired(); });
}

template <typename Each>
void RegionStatisticsFeed::ForEach(Each each) {
    if (m_current)
        each(*m_current);
    // lock keeps the statistics alive through the call, even if the last outside holder lets go
    // meanwhile.
    for (const std::weak_ptr<RegionStatistics>& retired : m_retired)
        if (const auto held = retired.lock())
            each(*held);
}

void RegionStatisticsFeed::OnSeriesBegun(const SeriesBegun& event) {
    ForEach([&event](RegionStatistics& s) { s.OnSeriesBegun(event); });
}

void RegionStatisticsFeed::OnFrameFinished(const ChipFrameValue& frame) {
    ForEach([&frame](RegionStatistics& s) { s.OnFrameFinished(frame); });
}

}  // namespace sorvain
