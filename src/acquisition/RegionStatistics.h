#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/Region.h"

namespace sorvain {

// Why a dF/F0 rests on an F0 within the noise of F, where it does: a small F0 makes any
// change of F look large.
struct F0Noise {
    bool belowThreeSd = false;     // |F0| below 3 sample SDs of F over the F0 frames
    bool belowOnePercent = false;  // |F0| below 1% of the corrected values' full scale
};

// "F0 below 3 SD of F", "F0 below 1% of full scale", both joined by "; ", or empty.
std::string F0NoiseText(const F0Noise& noise);

// One region's figures in one chip frame. All but the region's identity are empty for an
// incomplete frame, which is never measured.
struct RegionMeasure {
    size_t region = 0;  // index in the set
    bool complete = false;
    int pixels = 0;  // n: the region's pixels on this frame's size
    std::optional<double> mean;
    std::optional<double> sd;  // sample SD (n-1); empty for a single pixel
    std::optional<int32_t> min;
    std::optional<int32_t> max;
    std::optional<int> saturated;  // by the one pixel rule; empty when the frame cannot say
    // The chip's background averaged over the region, and the mean with it taken off; empty
    // without a background of this frame size.
    std::optional<double> background;
    std::optional<double> meanMinusBackground;
    // (F - F0) / F0, F the mean less the background (the mean without one), F0 the mean of F
    // over the region's first f0Frames complete frames since the statistics started; empty
    // until they are in, and where F0 is 0.
    std::optional<double> dff0;
    std::optional<double> f0;
    F0Noise f0Noise;  // set with dff0 when its F0 is within the noise
};

// A region's figures in one frame of the series, as fits read them; NaN where the measure is
// empty.
struct RegionPoint {
    std::chrono::steady_clock::time_point time;  // when the frame began
    bool complete = false;
    double mean = 0.0;
    double meanMinusBackground = 0.0;
    double dff0 = 0.0;
};

// Region statistics as frames finish: every region on the frame's chip is measured over the
// corrected values, and each region's points are kept for the fits. The statistics start over
// (F0 and the points) when a series begins; outside a series they run from when the set was put
// in use. A change of frame size starts a region's F0 over.
class RegionStatistics : public FrameListener {
  public:
    explicit RegionStatistics(std::shared_ptr<const RegionSet> set);

    void OnSeriesBegun(const SeriesBegun& event) override { Restart(event.time.monotonic); }
    void OnFrameFinished(const ChipFrameValue& frame) override;

    // Starts over from origin; without one, from the next frame's start.
    void Restart(std::optional<std::chrono::steady_clock::time_point> origin = std::nullopt);
    // When the statistics started: a series' start, or the first frame measured since the set
    // was put in use; empty before then.
    std::optional<std::chrono::steady_clock::time_point> Origin() const { return m_origin; }
    const RegionSet& Set() const { return *m_set; }
    // The measures of the frame that finished last, in the set's order.
    const std::vector<RegionMeasure>& Latest() const { return m_latest; }
    // Each frame of the region's chip since the statistics started, in order.
    const std::vector<RegionPoint>& Series(size_t region) const { return m_series[region]; }

  private:
    struct Baseline {
        int width = 0;
        std::vector<double> values;  // F of the F0 frames
        std::optional<double> f0;
        F0Noise noise;
    };
    const std::vector<RegionPixel>& PixelsOf(size_t region, int width) const;
    void AddToBaseline(Baseline& base, double f) const;

    std::shared_ptr<const RegionSet> m_set;
    // Each region's pixels at 12 and at 24.
    std::vector<std::array<std::vector<RegionPixel>, 2>> m_pixels;
    std::vector<Baseline> m_baselines;
    std::vector<std::vector<RegionPoint>> m_series;
    std::vector<RegionMeasure> m_latest;
    std::optional<std::chrono::steady_clock::time_point> m_origin;
};

// The statistics of the regions in use, and of sets put out of use that a run still measures
// with, so that each set is measured once per frame for every reader of its figures.
class RegionStatisticsFeed : public FrameListener {
  public:
    // Puts set in use with statistics of its own, started afresh; an empty set measures nothing.
    void Use(std::shared_ptr<const RegionSet> set);
    // The statistics in use; empty without regions.
    std::shared_ptr<const RegionStatistics> Current() const { return m_current; }
    // Starts the statistics in use over, for a run read back from its files told again.
    void Restart() {
        if (m_current)
            m_current->Restart();
    }

    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;

  private:
    template <typename Each>
    void ForEach(Each each);

    std::shared_ptr<RegionStatistics> m_current;
    std::vector<std::weak_ptr<RegionStatistics>> m_retired;
};

// The figures of one region's pixels in a complete frame, without background or dF/F0.
RegionMeasure MeasurePixels(const ChipFrameValue& frame, const std::vector<RegionPixel>& pixels);

}  // namespace sorvain
