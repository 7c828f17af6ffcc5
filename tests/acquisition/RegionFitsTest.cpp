/*
 * Checks the way from measured frames to fitted figures. RegionStatistics adds the values of each
 * frame's regions to their series, PointsOf picks the points a fit may use, and FitPointsWith
 * returns one result for each model asked for, holding either figures or a reason. The fit tests
 * build their series or points by hand, so they need no statistics object. Further tests cover the
 * layout of a grid of regions and the feed that passes frames on to the statistics in use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "acquisition/RegionFits.h"
#include "acquisition/RegionGrid.h"
#include "acquisition/RegionStatistics.h"

namespace sorvain {
namespace {

// Asks for a single model, so that the result at index 0 is the one for that model.
FitOptions Only(FitModel model) {
    FitOptions o;
    o.models = {model};
    return o;
}

// Samples f at n times from 0 on, dt apart. The parameter is a plain function pointer, so only a
// lambda without captures can be passed.
FitPoints Curve(int n, double dt, double (*f)(double)) {
    FitPoints p;
    for (int i = 0; i < n; ++i) {
        p.t.push_back(i * dt);
        p.y.push_back(f(i * dt));
    }
    return p;
}

// The number of points is not looked at, because a refused fit still reports how many points it
// had.
bool NoFigures(const FitResult& r) {
    return !r.slope && !r.slopeSe && !r.intercept && !r.interceptSe && !r.rate && !r.rateSe &&
           !r.plateau && !r.plateauSe && !r.start && !r.startSe && !r.halfTime && !r.halfTimeSe &&
           !r.rSquared && !r.threshold && !r.crossing;
}

// Series points of one region, as the statistics keep them.
std::vector<RegionPoint> Series(const std::vector<double>& values,
                                const std::vector<bool>& complete, bool asDff0) {
    std::vector<RegionPoint> series;
    const auto origin = std::chrono::steady_clock::time_point{};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Points lie 500 ms apart. The value goes into either the mean or dF/F0 and the other is NaN,
    // which is how a fit of the wrong quantity ends up with no points.
    for (size_t i = 0; i < values.size(); ++i)
        series.push_back({origin + std::chrono::milliseconds(500 * i), complete[i],
                          asDff0 ? nan : values[i], nan, asDff0 ? values[i] : nan});
    return series;
}

TEST(RegionFits, FitsThatCannotBeMadeGiveTheReasonAndNoFigures) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> rising{1, 2, 4, 7, 9, 10, 10.5, 10.8};
    // The expected count is of the points left after incomplete frames and NaN values are dropped:
    // 8 for a flat line, which has points but no curve, and 0 for eight incomplete frames. In the
    // step case the series is level at about 10 from its second point on, so every fast enough
    // rate fits about equally well and the search has no finite rate to settle on.
    const struct {
        const char* what;
        std::vector<RegionPoint> series;
        FitQuantity quantity;
        FitModel model;
        const char* reason;
        int points;
    } cases[] = {
        {"two points, linear", Series({1, 2}, {true, true}, false), FitQuantity::Mean,
         FitModel::Linear, "too few points", 2},
        {"two points, exponential", Series({1, 2}, {true, true}, false), FitQuantity::Mean,
         FitModel::Exponential, "too few points", 2},
        {"two points, baseline threshold", Series({1, 2}, {true, true}, false), FitQuantity::Mean,
         FitModel::Threshold, "too few points", 2},
        {"flat line, exponential",
         Series(std::vector<double>(8, 5.0), std::vector<bool>(8, true), false), FitQuantity::Mean,
         FitModel::Exponential, "no curvature", 8},
        {"straight line, exponential",
         Series({1, 2, 3, 4, 5, 6, 7, 8}, std::vector<bool>(8, true), false), FitQuantity::Mean,
         FitModel::Exponential, "no curvature", 8},
        {"flat line, threshold",
         Series(std::vector<double>(8, 5.0), std::vector<bool>(8, true), false), FitQuantity::Mean,
         FitModel::Threshold, "never crosses", 8},
        {"all incomplete, linear", Series(rising, std::vector<bool>(8, false), false),
         FitQuantity::Mean, FitModel::Linear, "too few points", 0},
        {"all incomplete, exponential", Series(rising, std::vector<bool>(8, false), false),
         FitQuantity::Mean, FitModel::Exponential, "too few points", 0},
        {"NaN dF/F0, exponential",
         Series(std::vector<double>(8, nan), std::vector<bool>(8, true), true), FitQuantity::Dff0,
         FitModel::Exponential, "too few points", 0},
        {"NaN dF/F0, linear", Series(std::vector<double>(8, nan), std::vector<bool>(8, true), true),
         FitQuantity::Dff0, FitModel::Linear, "too few points", 0},
        {"a step between the first two frames, exponential",
         Series({0, 10, 10.02, 9.99, 10.01, 9.98, 10.0, 10.01}, std::vector<bool>(8, true), false),
         FitQuantity::Mean, FitModel::Exponential, "diverged", 8},
        {"dF/F0 of a mean series, threshold", Series(rising, std::vector<bool>(8, true), false),
         FitQuantity::Dff0, FitModel::Threshold, "too few points", 0},
    };
    for (const auto& c : cases) {
        FitOptions o = Only(c.model);
        o.quantity = c.quantity;
        // The same options go to both calls: PointsOf reads the quantity from them, FitPointsWith
        // the model.
        const auto results = FitPointsWith(PointsOf(c.series, {}, o), o);
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results[0].reason, c.reason) << c.what;
        EXPECT_EQ(results[0].points, c.points) << c.what;
        EXPECT_TRUE(NoFigures(results[0])) << c.what;
    }
    // A flat line is a line: slope 0 exactly, with no R² to give.
    const auto flat = FitPointsWith(
        PointsOf(Series(std::vector<double>(8, 5.0), std::vector<bool>(8, true), false), {},
                 Only(FitModel::Linear)),
        Only(FitModel::Linear));
    EXPECT_TRUE(flat[0].Made());
    EXPECT_EQ(*flat[0].slope, 0.0);
    EXPECT_EQ(*flat[0].intercept, 5.0);
    // R² compares the residuals with the spread of the values about their mean, and here that
    // spread is 0.
    EXPECT_FALSE(flat[0].rSquared);
    EXPECT_EQ(FittedValue(flat[0], 3.0), 5.0);
    // A result that holds no fit gives no value, rather than a 0 that could pass for one.
    EXPECT_FALSE(FittedValue(FitResult{}, 1.0));
}

TEST(RegionFits, AnExactExponentialIsRecoveredForRiseAndDecay) {
    for (const double plateau : {900.0, 100.0}) {
        FitPoints p;
        for (int i = 0; i < 40; ++i) {
            p.t.push_back(0.25 * i);
            // Starts at 400 and nears the plateau at a rate of 0.35 per second: up to 900 in the
            // first round, down to 100 in the second. The half time is ln 2 / 0.35, about 1.98 s,
            // in both.
            p.y.push_back(plateau - (plateau - 400.0) * std::exp(-0.35 * 0.25 * i));
        }
        const FitResult r = FitPointsWith(p, Only(FitModel::Exponential))[0];
        ASSERT_TRUE(r.Made()) << r.reason;
        EXPECT_NEAR(*r.rate, 0.35, 1e-9);
        EXPECT_NEAR(*r.plateau, plateau, 1e-7);
        EXPECT_NEAR(*r.start, 400.0, 1e-7);
        EXPECT_NEAR(*r.halfTime, std::log(2.0) / 0.35, 1e-8);
        EXPECT_NEAR(*r.rSquared, 1.0, 1e-12);
        // The points carry no noise, so the standard error must all but vanish as well.
        EXPECT_LT(*r.rateSe, 1e-9);
        EXPECT_EQ(r.points, 40);
        // Point 8 was taken at t = 8 * 0.25 = 2.0.
        EXPECT_NEAR(*FittedValue(r, 2.0), p.y[8], 1e-7);
    }
}

TEST(RegionFits, ThresholdTimesInterpolateTheFirstCrossing) {
    // 0, 1, 4, 9, ... at t = 0, 2, 4, ...: 5 is crossed a quarter of the way from t 4 to t 6.
    const FitPoints squares = Curve(6, 2.0, [](double t) { return t * t / 4; });
    FitOptions o = Only(FitModel::Threshold);
    o.threshold = 5.0;
    FitResult r = FitPointsWith(squares, o)[0];
    ASSERT_TRUE(r.Made());
    // The line from (4, 4) to (6, 9) passes 5 after 1/5 of the step, which gives 4.4.
    EXPECT_DOUBLE_EQ(*r.crossing, 4.0 + 2.0 * (5.0 - 4.0) / (9.0 - 4.0));
    // Points in any order are taken in time order.
    FitPoints shuffled = squares;
    // Time and value are swapped together, so the pairs stay whole and only their order changes.
    std::swap(shuffled.t[1], shuffled.t[4]);
    std::swap(shuffled.y[1], shuffled.y[4]);
    EXPECT_EQ(FitPointsWith(shuffled, o)[0].crossing, r.crossing);
    // Downwards from above, and a point on the threshold is its time.
    const FitPoints falling = Curve(5, 1.0, [](double t) { return 10 - 2 * t; });
    o.threshold = 5.0;
    // The values are 10, 8, 6, 4, 2 at t = 0 to 4. 5 lies halfway between 6 at t = 2 and 4 at t =
    // 3, while -1 further down lies below them all.
    EXPECT_DOUBLE_EQ(*FitPointsWith(falling, o)[0].crossing, 2.5);
    o.threshold = 6.0;
    EXPECT_DOUBLE_EQ(*FitPointsWith(falling, o)[0].crossing, 2.0);
    o.threshold = -1.0;
    EXPECT_EQ(FitPointsWith(falling, o)[0].reason, "never crosses");

    // The baseline's threshold: its mean plus 10 sample SDs.
    FitPoints step;
    const double base[] = {10, 11, 9, 10, 10};
    for (int i = 0; i < 8; ++i) {
        step.t.push_back(i);
        step.y.push_back(i < 5 ? base[i] : 10.0 + 20.0 * (i - 4));
    }
    // With no threshold given, the fit works one out from the first baselineFrames points.
    o.threshold.reset();
    o.baselineFrames = 5;
    r = FitPointsWith(step, o)[0];
    // The baseline's mean is 10 and its squared deviations add up to 2, so the sample SD is sqrt(2
    // / 4), about 0.707, and the threshold about 17.07. The values go from 10 at t = 4 to 30 at t
    // = 5, so the crossing is at about 4.35.
    const double sd = std::sqrt(2.0 / 4);
    ASSERT_TRUE(r.Made());
    EXPECT_DOUBLE_EQ(*r.threshold, 10.0 + 10 * sd);
    EXPECT_DOUBLE_EQ(*r.crossing, 4.0 + (10 * sd) / 20.0);
}

TEST(RegionFits, PointsAreTheRunsCompleteOnesInTheWindowInWholeMilliseconds) {
    // The run starts 10 s into the clock, which leaves room for a point before it.
    const auto origin = std::chrono::steady_clock::time_point{} + std::chrono::seconds(10);
    std::vector<RegionPoint> series;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = -1; i < 6; ++i)
        series.push_back(
            {origin + std::chrono::microseconds(1000500 * i), i != 3, 1.0 * i, nan, nan});
    // Points come every 1.0005 s. The one at 1.0005 s counts as 1.000 and the one at 4.002 s lies
    // exactly on the window's end; both are kept, so both ends belong to the window. The point at
    // the run's start is left out, as it comes before the window. Times are then given from the
    // window's start: 0, 1.001 and 3.002.
    FitOptions o;
    o.windowStart = 1.0;
    o.windowEnd = 4.002;
    const FitPoints p = PointsOf(series, origin, o);
    // Before the run, the incomplete frame and past the window's end left out; t 1.000 is in.
    EXPECT_EQ(p.t, (std::vector<double>{1.000 - 1.0, 2.001 - 1.0, 4.002 - 1.0}));
    EXPECT_EQ(p.y, (std::vector<double>{1, 2, 4}));
    o.windowEnd = 0.5;
    EXPECT_EQ(FitOptionsProblem(o), "the window ends before it starts");
    // Fresh options drop the bad window, so that the repeated model is the only problem left to
    // report.
    o = FitOptions{};
    o.models = {FitModel::Linear, FitModel::Linear};
    EXPECT_EQ(FitOptionsProblem(o), "the model linear is asked for twice");
}

TEST(RegionGrid, AGridIsNamedByRowAndColumnAndRefusedOffTheFrame) {
    RegionGrid g;
    g.chips = {1, 3};
    g.rows = 2;
    g.cols = 3;
    g.origin = {1, 2};
    g.pitch = {5, 3};
    g.size = {2, 2};
    std::string problem;
    const std::vector<Region> regions = LayRegionGrid(g, 12, problem);
    ASSERT_EQ(problem, "");
    // 2 chips of 2 x 3 regions, in order of chip, then row, then column. With more than one chip
    // the name starts with the chip, which keeps names apart across the set.
    ASSERT_EQ(regions.size(), 12u);
    EXPECT_EQ(regions[0].name, "1:A1");
    EXPECT_EQ(regions[2].name, "1:A3");
    EXPECT_EQ(regions[3].name, "1:B1");
    EXPECT_EQ(regions[11].name, "3:B3");
    EXPECT_EQ(regions[11].chip, 3);
    // Region 5 is row B, column 3 of chip 1: it starts at row 1 + 5 = 6 and column 2 + 2 * 3 = 8.
    EXPECT_EQ(*regions[5].rect, (RegionRect{6, 8, 2, 2}));
    RegionSet set;
    set.regions = regions;
    EXPECT_EQ(RegionSetProblem(set), "");

    g.chips = {2};
    EXPECT_EQ(LayRegionGrid(g, 12, problem)[0].name, "A1");
    // Columns 2, 5, 8 and a size of 5 reach column 12 of a 12-pixel frame.
    g.size = {2, 5};
    EXPECT_TRUE(LayRegionGrid(g, 12, problem).empty());
    EXPECT_EQ(problem,
              "the grid leaves the 12 x 12 frame: its last region reaches row 7, column 12");
    // On 24 pixels the same grid fits. Its regions are 5 columns wide at a pitch of 3, so
    // neighbours overlap, and the layout allows that.
    EXPECT_EQ(LayRegionGrid(g, 24, problem).size(), 6u);

    // A circle: the pixels whose centres lie within the box's inscribed circle.
    g.circle = true;
    g.size = {4, 4};
    g.rows = g.cols = 1;
    const Region disc = LayRegionGrid(g, 12, problem)[0];
    EXPECT_FALSE(disc.rect);
    // Measured from the middle of the box, a corner pixel's centre is at (1.5, 1.5), a squared
    // distance of 4.5 against the squared radius of 4. The next pixel along the edge has 2.5 and
    // stays. The corner (1, 2) is therefore gone and (1, 3) comes first.
    EXPECT_EQ(disc.pixels.size(), 12u);  // 4 x 4 less its corners
    EXPECT_EQ(disc.pixels.front(), (RegionPixel{1, 3}));
}

TEST(RegionStatistics, KeepsEachRegionsSeriesAndMarksAnF0WithinTheNoise) {
    RegionSet set;
    set.f0Frames = 3;
    Region dim{"dim", 1, RegionRect{0, 0, 1, 1}, {{0, 0}}};
    Region noisy{"noisy", 1, RegionRect{1, 0, 1, 1}, {{1, 0}}};
    set.regions = {dim, noisy};
    RegionStatistics stats(std::make_shared<const RegionSet>(set));
    // dim: 20, 21, 22 (F0 21 below 1% of 4095); noisy: 100, 300, 50 (F0 150 below 3 SDs).
    const int dimValues[] = {20, 21, 22, 30};
    // The SD of 100, 300 and 50 is about 132, so 3 SDs are about 397, well above the F0 of 150.
    // That F0 is above 1% of full scale, and dim's SD is only 1, so each region meets just one of
    // the two marks.
    const int noisyValues[] = {100, 300, 50, 150};
    for (int i = 0; i < 4; ++i) {
        ChipFrameValue f;
        f.chip = 1;
        f.complete = true;
        f.begun.monotonic = std::chrono::steady_clock::time_point{} + std::chrono::seconds(i);
        f.values[0][0] = dimValues[i];
        f.values[1][0] = noisyValues[i];
        stats.OnFrameFinished(f);
    }
    const auto& latest = stats.Latest();
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_DOUBLE_EQ(*latest[0].f0, 21.0);
    EXPECT_DOUBLE_EQ(*latest[0].dff0, 9.0 / 21.0);
    EXPECT_EQ(F0NoiseText(latest[0].f0Noise), "F0 below 1% of full scale");
    EXPECT_EQ(F0NoiseText(latest[1].f0Noise), "F0 below 3 SD of F");
    ASSERT_EQ(stats.Series(1).size(), 4u);
    EXPECT_EQ(stats.Series(1)[1].mean, 300.0);
    // The second frame comes before F0 is known. A series stores NaN for that, where the latest
    // measures hold an empty optional.
    EXPECT_TRUE(std::isnan(stats.Series(1)[1].dff0));
    // The fourth frame measures 150, exactly F0.
    EXPECT_EQ(stats.Series(1)[3].dff0, 0.0);
    EXPECT_EQ(*stats.Origin(), std::chrono::steady_clock::time_point{});
    // A series starts the points and F0 over, from its own start.
    SeriesBegun begun;
    // The origin must come from the series itself, as no frame has followed it yet.
    begun.time.monotonic += std::chrono::seconds(9);
    stats.OnSeriesBegun(begun);
    EXPECT_TRUE(stats.Series(0).empty());
    EXPECT_EQ(*stats.Origin(), begun.time.monotonic);
}

TEST(RegionStatisticsFeed, ASetPutOutOfUseIsMeasuredWhileARunHoldsIt) {
    RegionSet set;
    set.regions = {Region{"a", 1, std::nullopt, {{0, 0}}}};
    RegionStatisticsFeed feed;
    feed.Use(std::make_shared<const RegionSet>(set));
    // Holding this pointer is what keeps the first set's statistics fed after the next Use
    // replaces them as the current ones.
    const auto held = feed.Current();
    // The feed was given a copy of the set, so the new name does not reach the statistics already
    // held.
    set.regions[0].name = "b";
    feed.Use(std::make_shared<const RegionSet>(set));
    ChipFrameValue f;
    f.complete = true;
    feed.OnFrameFinished(f);
    // One frame reached both: the statistics still held and the current ones.
    EXPECT_EQ(held->Series(0).size(), 1u);
    EXPECT_EQ(feed.Current()->Series(0).size(), 1u);
    EXPECT_EQ(feed.Current()->Set().regions[0].name, "b");
    feed.Use(nullptr);
    EXPECT_FALSE(feed.Current());
}

}  // namespace
}  // namespace sorvain
