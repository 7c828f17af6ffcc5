#include "acquisition/AutoExposure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sorvain {
namespace {

// A peak this close to the target (a share of it) is there: the time is then within a few
// percent of the exact one.
constexpr double kTolerance = 0.02;
// A saturated trial with nothing below it to fit steps down by these factors: a little when a
// few pixels saturated, far when the light went well past the range.
constexpr double kSmallStep = 4.0;
constexpr double kLargeStep = 32.0;
constexpr double kFewSaturated = 0.05;
// A chip whose peak does not rise above its dark level is tried far longer next.
constexpr double kDarkStep = 32.0;

// The linear-interpolation percentile of values (sorted in place), p in 0..1.
double Percentile(std::vector<int32_t>& values, double p) {
    std::sort(values.begin(), values.end());
    const double pos = p * static_cast<double>(values.size() - 1);
    const auto lo = static_cast<size_t>(std::floor(pos));
    const size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (pos - static_cast<double>(lo)) * (values[hi] - values[lo]);
}

std::vector<int32_t> Pixels(const ChipFrameValue& frame) {
    std::vector<int32_t> values;
    values.reserve(static_cast<size_t>(frame.Pixels()));
    for (int r = 0; r < frame.width; ++r)
        for (int c = 0; c < frame.width; ++c)
            values.push_back(frame.values[r][c]);
    return values;
}

}  // namespace

std::optional<double> RobustPeak(const ChipFrameValue& frame, const RegionSet* regions) {
    if (!frame.complete)
        return std::nullopt;
    std::optional<double> brightest;
    if (regions != nullptr) {
        for (const Region& region : regions->regions) {
            if (region.chip != frame.chip)
                continue;
            const std::vector<RegionPixel> pixels =
                RegionPixelsOn(region, regions->frameSize, frame.width);
            if (pixels.empty())
                continue;
            double sum = 0.0;
            for (const RegionPixel& p : pixels)
                sum += frame.values[p.row][p.col];
            brightest = std::max(brightest.value_or(-1e300), sum / pixels.size());
        }
    }
    if (brightest)
        return brightest;
    std::vector<int32_t> values = Pixels(frame);
    return Percentile(values, 0.995);
}

double DarkEstimate(const ChipFrameValue& frame) {
    std::vector<int32_t> values = Pixels(frame);
    return values.empty() ? 0.0 : Percentile(values, 0.01);
}

ExposureSearch::ExposureSearch(const ExposureLimits& limits, double startMs)
    : m_limits(limits), m_start(startMs), m_next(Clamp(startMs)) {
    if (m_limits.maxTrials < 1)
        Finish(ExposureEnd::OutOfTrials);
}

double ExposureSearch::Clamp(double ms) const {
    return std::clamp(ms, m_limits.minMs, m_limits.maxMs);
}

std::optional<double> ExposureSearch::BestPeakFraction() const {
    if (!m_best)
        return std::nullopt;
    return m_best->peak / kFullScaleCounts;
}

double ExposureSearch::Predict(double dark) const {
    const double target = m_limits.target * kFullScaleCounts;
    // The two unsaturated trials nearest the target, so that a response that bends far from it
    // matters least.
    std::vector<Trial> fit;
    for (const Trial& t : m_trials)
        if (!t.saturated)
            fit.push_back(t);
    std::sort(fit.begin(), fit.end(), [target](const Trial& a, const Trial& b) {
        return std::abs(a.peak - target) < std::abs(b.peak - target);
    });
    const Trial& nearest = fit.front();
    double rate = 0.0;
    double level = std::min(dark, nearest.peak);
    for (size_t i = 1; i < fit.size(); ++i) {
        if (std::abs(fit[i].ms - nearest.ms) < 1e-9 * nearest.ms)
            continue;
        rate = (fit[i].peak - nearest.peak) / (fit[i].ms - nearest.ms);
        level = nearest.peak - rate * nearest.ms;
        break;
    }
    if (rate <= 0.0) {
        // One point, or a response that did not rise: through the dark level.
        if (nearest.peak - level <= 1.0)
            return nearest.ms * kDarkStep;
        rate = (nearest.peak - level) / nearest.ms;
    }
    if (target <= level)
        return nearest.ms / kLargeStep;
    return (target - level) / rate;
}

double ExposureSearch::NextAfterSaturated(double ms, double saturatedShare) const {
    return ms / (saturatedShare > kFewSaturated ? kLargeStep : kSmallStep);
}

void ExposureSearch::AddTrial(std::optional<double> peak, double saturatedShare,
                              double darkCounts) {
    if (Done())
        return;
    const double ms = m_next;
    if (!peak) {
        m_trials.push_back({ms, 0.0, true});
        Finish(ExposureEnd::NoFrame);
        return;
    }
    const bool saturated = saturatedShare > 0.0;
    const Trial trial{ms, *peak, saturated};
    m_trials.push_back(trial);
    const double target = m_limits.target * kFullScaleCounts;
    if (saturated) {
        m_lowestSaturatedMs = std::min(m_lowestSaturatedMs.value_or(ms), ms);
    } else if (!m_best || std::abs(trial.peak - target) < std::abs(m_best->peak - target)) {
        m_best = trial;
    }
    if (!saturated && std::abs(trial.peak - target) <= kTolerance * target) {
        Finish(ExposureEnd::Reached);
        return;
    }
    const bool atLongest = ms >= m_limits.maxMs;
    const bool atShortest = ms <= m_limits.minMs;
    if (atLongest && !saturated && trial.peak < target) {
        Finish(ExposureEnd::TooDark);
        return;
    }
    if (atShortest && (saturated || trial.peak > target)) {
        Finish(ExposureEnd::Saturated);
        return;
    }
    if (Trials() >= m_limits.maxTrials) {
        Finish(ExposureEnd::OutOfTrials);
        return;
    }
    double next = m_best ? Predict(darkCounts) : NextAfterSaturated(ms, saturatedShare);
    // Never at or past a time that saturated: between it and the best below it.
    if (m_lowestSaturatedMs && next >= *m_lowestSaturatedMs)
        next = m_best ? std::sqrt(m_best->ms * *m_lowestSaturatedMs)
                      : NextAfterSaturated(ms, saturatedShare);
    m_next = Clamp(next);
}

std::string ExposureEndText(ExposureEnd end, const ExposureLimits& limits) {
    auto ms = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g ms", v);
        return std::string(text);
    };
    switch (end) {
        case ExposureEnd::Reached:
            return {};
        case ExposureEnd::TooDark:
            return "target not reached: too dark at " + ms(limits.maxMs);
        case ExposureEnd::Saturated:
            return "target not reached: too bright at " + ms(limits.minMs);
        case ExposureEnd::OutOfTrials:
            return "target not reached in " + std::to_string(limits.maxTrials) + " trials";
        case ExposureEnd::NoFrame:
            return "target not reached: no complete frame";
    }
    return {};
}

}  // namespace sorvain
