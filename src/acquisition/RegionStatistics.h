#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/Region.h"

namespace sorvain {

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
    // over the region's first f0Frames complete frames of the series; empty until they are in.
    std::optional<double> dff0;
};

// Region statistics as frames finish: every region on the frame's chip is measured over the
// corrected values. A new series starts F0 over; so does a change of frame size for a region.
class RegionStatistics : public FrameListener {
  public:
    explicit RegionStatistics(std::shared_ptr<const RegionSet> set);

    void OnSeriesBegun(const SeriesBegun&) override { Restart(); }
    void OnFrameFinished(const ChipFrameValue& frame) override;

    void Restart();
    const RegionSet& Set() const { return *m_set; }
    // The measures of the frame that finished last, in the set's order.
    const std::vector<RegionMeasure>& Latest() const { return m_latest; }

  private:
    struct Baseline {
        int width = 0;
        int frames = 0;
        double sum = 0.0;
    };
    const std::vector<RegionPixel>& PixelsOf(size_t region, int width) const;

    std::shared_ptr<const RegionSet> m_set;
    // Each region's pixels at 12 and at 24.
    std::vector<std::array<std::vector<RegionPixel>, 2>> m_pixels;
    std::vector<Baseline> m_baselines;
    std::vector<RegionMeasure> m_latest;
};

// The figures of one region's pixels in a complete frame, without background or dF/F0.
RegionMeasure MeasurePixels(const ChipFrameValue& frame, const std::vector<RegionPixel>& pixels);

}  // namespace sorvain
