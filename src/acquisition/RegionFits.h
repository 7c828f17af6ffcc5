#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/RegionStatistics.h"

namespace sorvain {

enum class FitModel { Linear, Exponential, Threshold };
// The figure of a region that is fitted.
enum class FitQuantity { Mean, MeanMinusBackground, Dff0 };

// "linear", "exponential", "threshold"; "mean", "mean_minus_background", "dff0" (the regions
// CSV's column names).
const char* FitModelName(FitModel model);
const char* FitQuantityName(FitQuantity quantity);
std::optional<FitModel> FitModelNamed(std::string_view name);
std::optional<FitQuantity> FitQuantityNamed(std::string_view name);

inline constexpr int kDefaultBaselineFrames = 5;
inline constexpr int kMaxBaselineFrames = 100000;

// What is fitted and how: the models, the figure, the time window and the threshold.
struct FitOptions {
    std::vector<FitModel> models{FitModel::Linear, FitModel::Exponential, FitModel::Threshold};
    FitQuantity quantity = FitQuantity::Mean;
    // Seconds since the run's start; the points from start to end, both included. Time in the
    // fits is counted from the window's start (0 without one).
    std::optional<double> windowStart;
    std::optional<double> windowEnd;
    // The threshold of the threshold time; without one, the mean plus 10 sample SDs of the
    // first baselineFrames points.
    std::optional<double> threshold;
    int baselineFrames = kDefaultBaselineFrames;
    friend bool operator==(const FitOptions&, const FitOptions&) = default;
};

// Why options cannot be used (an empty model list, a window that ends before it starts, ...);
// empty when they can.
std::string FitOptionsProblem(const FitOptions& options);

// The points of one region to fit: t in seconds since the window's start, y the figure, both
// finite.
struct FitPoints {
    std::vector<double> t;
    std::vector<double> y;
};

// One model fitted to one region's points. reason is empty when the fit was made, and then
// the model's figures are set (standard errors from the covariance scaled by the residual
// variance); otherwise it says why ("too few points", "no curvature", "diverged", "never
// crosses") and no figure is set.
struct FitResult {
    FitModel model = FitModel::Linear;
    int points = 0;  // the points used
    std::string reason;
    // Linear: y = slope * t + intercept.
    std::optional<double> slope, slopeSe, intercept, interceptSe;
    // Single exponential: y = plateau - (plateau - start) * exp(-rate * t).
    std::optional<double> rate, rateSe, plateau, plateauSe, start, startSe, halfTime, halfTimeSe;
    // Linear and exponential: 1 - SSR / SST; empty when the points do not vary.
    std::optional<double> rSquared;
    // Threshold: the threshold used and the first time the points cross it.
    std::optional<double> threshold, crossing;
    bool Made() const { return reason.empty(); }
};

// The made fit's curve at t (seconds since the window's start), for a line over the points;
// empty for a fit not made and for a threshold time.
std::optional<double> FittedValue(const FitResult& fit, double t);

// Each of options' models fitted to points.
std::vector<FitResult> FitPointsWith(const FitPoints& points, const FitOptions& options);

// Adds a region's point at elapsedMs since the run's start (the regions CSV's elapsed_ms) when
// its frame is complete, its figure a number and it lies in options' window; t is counted
// from the window's start.
void AddFitPoint(FitPoints& points, int64_t elapsedMs, bool complete, double figure,
                 const FitOptions& options);

// The figure options fit, NaN where the measure was empty.
double FigureOf(const RegionPoint& point, FitQuantity quantity);

// A region's points of the series that lie in the run begun at origin, as AddFitPoint takes
// them, in the whole milliseconds since origin that the regions CSV gives.
FitPoints PointsOf(const std::vector<RegionPoint>& series,
                   std::chrono::steady_clock::time_point origin, const FitOptions& options);

// Every region's fits over the statistics' series since origin.
struct RegionFit {
    size_t region = 0;
    std::vector<FitResult> results;  // in options' order of models
};
std::vector<RegionFit> FitRegions(const RegionStatistics& statistics,
                                  std::chrono::steady_clock::time_point origin,
                                  const FitOptions& options);

}  // namespace sorvain
