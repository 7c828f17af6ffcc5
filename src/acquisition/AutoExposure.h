#pragma once

#include <optional>
#include <string>
#include <vector>

#include "acquisition/ChipFrameValue.h"
#include "acquisition/Region.h"

namespace sorvain {

// The converter's full scale in corrected counts: the top of its 12-bit reading.
inline constexpr double kFullScaleCounts = 4095.0;

struct ExposureLimits {
    double target = 0.8;  // fraction of full scale the peak should reach
    double minMs = 0.1;
    double maxMs = 65000.0;
    int maxTrials = 6;
};

// The chip's robust peak in corrected counts: the brightest region's mean when regions on this
// chip are in use, else the 99.5th percentile of its pixels. Empty for an incomplete frame.
std::optional<double> RobustPeak(const ChipFrameValue& frame, const RegionSet* regions);

// How a chip's search ended.
enum class ExposureEnd {
    Reached,      // peak within tolerance of the target, nothing saturated
    TooDark,      // below the target at the longest time allowed
    Saturated,    // saturated or above the target at the shortest time allowed
    OutOfTrials,  // the trials ran out first
    NoFrame,      // no complete frame came back
};

// One chip's search for the integration time whose peak sits at the target. Each trial frame
// is added as it comes; the response is taken as dark level plus a rate times the time, fitted
// from the unsaturated trials; a saturated trial steps down.
class ExposureSearch {
  public:
    ExposureSearch(const ExposureLimits& limits, double startMs);

    // The time the next trial should use; meaningful while !Done().
    double NextMs() const { return m_next; }
    bool Done() const { return m_end.has_value(); }
    // A trial at NextMs(): its peak (empty: no complete frame), the share of its pixels that
    // saturated, and its dark estimate (the frame's lowest pixels).
    void AddTrial(std::optional<double> peak, double saturatedShare, double darkCounts);

    // The time to keep: the best unsaturated trial's, else the shortest that saturated, else
    // the start.
    double BestMs() const { return m_best ? m_best->ms : m_lowestSaturatedMs.value_or(m_start); }
    // Its peak as a fraction of full scale; empty when no unsaturated trial was taken.
    std::optional<double> BestPeakFraction() const;
    int Trials() const { return static_cast<int>(m_trials.size()); }
    ExposureEnd End() const { return m_end.value_or(ExposureEnd::OutOfTrials); }

  private:
    struct Trial {
        double ms = 0.0;
        double peak = 0.0;
        bool saturated = false;
    };
    // The time the response fitted so far gives for the target.
    double Predict(double dark) const;
    double NextAfterSaturated(double ms, double saturatedShare) const;
    double Clamp(double ms) const;
    void Finish(ExposureEnd end) { m_end = end; }

    ExposureLimits m_limits;
    double m_start;
    double m_next;
    std::vector<Trial> m_trials;
    std::optional<Trial> m_best;
    std::optional<double> m_lowestSaturatedMs;
    std::optional<ExposureEnd> m_end;
};

// The lowest pixels' level, a stand-in for the dark level before two trials give a fit.
double DarkEstimate(const ChipFrameValue& frame);

// "target not reached: ..." for a search that did not reach it; empty when it did.
std::string ExposureEndText(ExposureEnd end, const ExposureLimits& limits);

}  // namespace sorvain
