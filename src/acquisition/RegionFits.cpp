/*
 * Turns a region's measured series into fitted figures: a straight line, a single exponential
 * approach to a plateau, and the time at which a threshold is crossed. Points are first filtered
 * by completeness, finite value and time window, with time recounted from the window's start, then
 * put in time order and handed to each requested model. Each model begins with a result already
 * marked as failed, so an early return carries its reason. The options are expected to have passed
 * FitOptionsProblem beforehand, since the fitting functions do not call it. GSL does the numerical
 * work with its error handler switched off, so its failures appear as return codes.
 */
#include "acquisition/RegionFits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_fit.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_multifit_nlinear.h>

namespace sorvain {
namespace {

constexpr const char* kTooFewPoints = "too few points";
constexpr const char* kNoCurvature = "no curvature";
constexpr const char* kDiverged = "diverged";
constexpr const char* kNeverCrosses = "never crosses";

// Below this F statistic the quadratic term of a polynomial fit explains no more than the
// noise would: the points hold no bend an exponential could be fitted to.
constexpr double kCurvatureF = 4.0;
constexpr size_t kMaxIterations = 500;

// Builds the result a model starts from: the reason is set and the figures are left empty. A model
// that succeeds must clear the reason, because Made() looks at nothing else.
FitResult Failed(FitModel model, int points, const char* reason) {
    FitResult r;
    r.model = model;
    r.points = points;
    r.reason = reason;
    return r;
}

// Shared by the line and the exponential, which pass their own sum of squared residuals. With ssr
// 2 and a total of 10 around the mean it gives 0.8.
std::optional<double> RSquared(const FitPoints& p, double ssr) {
    const double mean = std::accumulate(p.y.begin(), p.y.end(), 0.0) / p.y.size();
    double sst = 0.0;
    for (const double y : p.y)
        sst += (y - mean) * (y - mean);
    // Equal values leave no variation to explain, and the division below would be by zero.
    if (sst == 0.0)
        return std::nullopt;
    return 1.0 - ssr / sst;
}

FitResult FitLinear(const FitPoints& p) {
    const size_t n = p.t.size();
    FitResult r = Failed(FitModel::Linear, static_cast<int>(n), kTooFewPoints);
    // Three points at least leave one degree of freedom for the standard errors.
    if (n < 3 || std::all_of(p.t.begin(), p.t.end(), [&p](double t) { return t == p.t[0]; }))
        return r;
    // GSL has already scaled these covariances by the residual variance, ssr / (n - 2), so their
    // square roots are the standard errors as they stand. The exponential fit has to do that
    // scaling itself.
    double c0 = 0, c1 = 0, cov00 = 0, cov01 = 0, cov11 = 0, ssr = 0;
    if (gsl_fit_linear(p.t.data(), 1, p.y.data(), 1, n, &c0, &c1, &cov00, &cov01, &cov11, &ssr) !=
            GSL_SUCCESS ||
        !std::isfinite(c0) || !std::isfinite(c1) || !std::isfinite(cov00) ||
        !std::isfinite(cov11)) {
        r.reason = kDiverged;
        return r;
    }
    r.reason.clear();
    r.slope = c1;
    r.slopeSe = std::sqrt(cov11);
    r.intercept = c0;
    r.interceptSe = std::sqrt(cov00);
    r.rSquared = RSquared(p, ssr);
    return r;
}

// True when a quadratic explains the points significantly better than a straight line.
bool HasCurvature(const FitPoints& p) {
    // FitExponential calls this only with at least four distinct times, so n - 3 below is at least
    // 1. The points must be in time order, as the first and last times are taken as the range.
    const size_t n = p.t.size();
    const double lowest = *std::min_element(p.y.begin(), p.y.end());
    const double highest = *std::max_element(p.y.begin(), p.y.end());
    if (lowest == highest)
        return false;
    // The GSL objects are held by unique_ptr with their own free functions, so that each return
    // below releases them.
    std::unique_ptr<gsl_matrix, decltype(&gsl_matrix_free)> x(gsl_matrix_alloc(n, 3),
                                                              &gsl_matrix_free);
    std::unique_ptr<gsl_vector, decltype(&gsl_vector_free)> y(gsl_vector_alloc(n),
                                                              &gsl_vector_free);
    std::unique_ptr<gsl_vector, decltype(&gsl_vector_free)> c(gsl_vector_alloc(3),
                                                              &gsl_vector_free);
    std::unique_ptr<gsl_matrix, decltype(&gsl_matrix_free)> cov(gsl_matrix_alloc(3, 3),
                                                                &gsl_matrix_free);
    std::unique_ptr<gsl_multifit_linear_workspace, decltype(&gsl_multifit_linear_free)> work(
        gsl_multifit_linear_alloc(n, 3), &gsl_multifit_linear_free);
    // Centred and scaled time keeps the design well conditioned.
    const double mid = (p.t.front() + p.t.back()) / 2;
    // The floor keeps the division below from being by zero. For times from 0 to 100, mid and half
    // are both 50 and u runs from -1 to 1.
    const double half = std::max((p.t.back() - p.t.front()) / 2, 1e-300);
    for (size_t i = 0; i < n; ++i) {
        const double u = (p.t[i] - mid) / half;
        gsl_matrix_set(x.get(), i, 0, 1.0);
        gsl_matrix_set(x.get(), i, 1, u);
        gsl_matrix_set(x.get(), i, 2, u * u);
        gsl_vector_set(y.get(), i, p.y[i]);
    }
    double quadSsr = 0.0;
    if (gsl_multifit_linear(x.get(), y.get(), c.get(), cov.get(), &quadSsr, work.get()) !=
        GSL_SUCCESS)
        return false;
    double c0 = 0, c1 = 0, cov00 = 0, cov01 = 0, cov11 = 0, lineSsr = 0;
    // The line is fitted in unscaled time, yet its residual sum compares with the quadratic's:
    // shifting and scaling time does not change how well a straight line can fit.
    gsl_fit_linear(p.t.data(), 1, p.y.data(), 1, n, &c0, &c1, &cov00, &cov01, &cov11, &lineSsr);
    const double gained = lineSsr - quadSsr;
    // Written as a negation so that a NaN also counts as no gain.
    if (!(gained > 0.0))
        return false;
    // A quadratic that fits exactly has no residual to divide by, and the gain is already known to
    // be positive.
    if (quadSsr <= 0.0)
        return true;
    // An F statistic for the one added term. With 10 points, a line sum of 12 and a quadratic sum
    // of 7, the gain is 5 and the noise 7 / 7 = 1, so F is 5 and the points count as curved.
    return gained / (quadSsr / static_cast<double>(n - 3)) >= kCurvatureF;
}

// y = P - (P - F0) exp(-k t), parameters (k, P, F0).
int Residuals(const gsl_vector* x, void* data, gsl_vector* f) {
    // GSL hands back the pointer stored in fdf.params, so this cast must match the type set in
    // FitExponential. The residual is model minus measurement, and Jacobian differentiates it with
    // that sign.
    const FitPoints& p = *static_cast<const FitPoints*>(data);
    const double k = gsl_vector_get(x, 0), plateau = gsl_vector_get(x, 1),
                 start = gsl_vector_get(x, 2);
    for (size_t i = 0; i < p.t.size(); ++i)
        gsl_vector_set(f, i, plateau - (plateau - start) * std::exp(-k * p.t[i]) - p.y[i]);
    return GSL_SUCCESS;
}

int Jacobian(const gsl_vector* x, void* data, gsl_matrix* j) {
    const FitPoints& p = *static_cast<const FitPoints*>(data);
    const double k = gsl_vector_get(x, 0), plateau = gsl_vector_get(x, 1),
                 start = gsl_vector_get(x, 2);
    for (size_t i = 0; i < p.t.size(); ++i) {
        const double e = std::exp(-k * p.t[i]);
        // The columns follow the parameter order k, P, F0. A change to the formula or the order in
        // Residuals has to be made here too, or the solver is steered by wrong slopes.
        gsl_matrix_set(j, i, 0, (plateau - start) * p.t[i] * e);
        gsl_matrix_set(j, i, 1, 1.0 - e);
        gsl_matrix_set(j, i, 2, e);
    }
    return GSL_SUCCESS;
}

// Starting values from the points: the first and last values for start and plateau, and the
// rate that puts the half-way point where the points first pass it.
std::array<double, 3> StartingValues(const FitPoints& p) {
    const size_t n = p.t.size();
    // Averages a quarter of the points at each end, but at least one and at most three: 4 points
    // use 1, 10 use 2, 20 use 3. This softens the noise of a single first or last value.
    const size_t ends = std::max<size_t>(1, std::min<size_t>(3, n / 4));
    const double start = std::accumulate(p.y.begin(), p.y.begin() + ends, 0.0) / ends;
    const double plateau = std::accumulate(p.y.end() - ends, p.y.end(), 0.0) / ends;
    const double span = p.t.back() - p.t.front();
    double halfTime = span / 4;
    for (size_t i = 0; i < n; ++i) {
        // Dividing by the signed difference makes the test work for falling curves as well as
        // rising ones. From 100 down to 20, a value of 60 gives -40 / -80 = 0.5.
        if ((p.y[i] - start) / (plateau - start) >= 0.5) {
            // A half-way point at time 0 would give an infinite rate, so the quarter of the span
            // is kept instead.
            if (p.t[i] > 0.0)
                halfTime = p.t[i];
            break;
        }
    }
    // The rate follows from exp(-k t) = 1/2: a half-time of 20 s gives about 0.035 per second. The
    // lower bound on the half-time keeps the starting rate finite.
    return {std::log(2.0) / std::max(halfTime, span * 1e-6), plateau, start};
}

FitResult FitExponential(const FitPoints& p) {
    const size_t n = p.t.size();
    FitResult r = Failed(FitModel::Exponential, static_cast<int>(n), kTooFewPoints);
    // Three parameters and a bend to judge need four distinct times.
    std::vector<double> times = p.t;
    // Repeated times add no information about the shape, so distinct ones are counted. The sorted
    // list is used again below for the smallest gap between frames.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.size() < 4)
        return r;
    if (!HasCurvature(p)) {
        r.reason = kNoCurvature;
        return r;
    }
    // From here on an early return reports the fit as diverged, whichever step gave up.
    r.reason = kDiverged;
    gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
    params.trs = gsl_multifit_nlinear_trs_lm;
    std::unique_ptr<gsl_multifit_nlinear_workspace, decltype(&gsl_multifit_nlinear_free)> work(
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, 3),
        &gsl_multifit_nlinear_free);
    if (!work)
        return r;
    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = &Residuals;
    fdf.df = &Jacobian;
    fdf.n = n;
    fdf.p = 3;
    // GSL takes a non-const pointer, but both callbacks read the points as const.
    fdf.params = const_cast<FitPoints*>(&p);
    std::array<double, 3> x0 = StartingValues(p);
    gsl_vector_view start = gsl_vector_view_array(x0.data(), 3);
    if (gsl_multifit_nlinear_init(&start.vector, &fdf, work.get()) != GSL_SUCCESS)
        return r;
    int info = 0;
    // The tolerances are for step, gradient and residual, in that order. Using up the iterations
    // returns an error status, so such a fit is reported as diverged.
    const int status = gsl_multifit_nlinear_driver(kMaxIterations, 1e-13, 1e-13, 0.0, nullptr,
                                                   nullptr, &info, work.get());
    // No further progress at the machine's precision is a minimum reached too.
    if (status != GSL_SUCCESS && status != GSL_ENOPROG)
        return r;
    const gsl_vector* x = gsl_multifit_nlinear_position(work.get());
    const double k = gsl_vector_get(x, 0), plateau = gsl_vector_get(x, 1),
                 f0 = gsl_vector_get(x, 2);
    // A rate of zero or below describes no approach to a plateau, and the half-time divides by it.
    // The negated test rejects NaN as well.
    if (!std::isfinite(k) || !std::isfinite(plateau) || !std::isfinite(f0) || !(k > 0.0))
        return r;
    // A rate whose half-time is shorter than the closest two frames runs off towards a step
    // the points cannot resolve: it is where the solver stopped, not a rate.
    double closest = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < times.size(); ++i)
        closest = std::min(closest, times[i] - times[i - 1]);
    // With frames 2 s apart, a rate above ln 2 / 2, about 0.35 per second, is refused.
    if (std::log(2.0) / k < closest)
        return r;
    double ssr = 0.0;
    gsl_blas_ddot(gsl_multifit_nlinear_residual(work.get()),
                  gsl_multifit_nlinear_residual(work.get()), &ssr);
    std::unique_ptr<gsl_matrix, decltype(&gsl_matrix_free)> covar(gsl_matrix_alloc(3, 3),
                                                                  &gsl_matrix_free);
    // This gives the inverse of J^T J without the noise level, so the diagonal is multiplied by
    // the residual variance below. Three fitted parameters leave n - 3 degrees of freedom.
    if (gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(work.get()), 0.0, covar.get()) !=
        GSL_SUCCESS)
        return r;
    const double variance = ssr / static_cast<double>(n - 3);
    std::array<double, 3> se{};
    for (size_t i = 0; i < 3; ++i) {
        const double v = gsl_matrix_get(covar.get(), i, i) * variance;
        if (!std::isfinite(v) || v < 0.0)
            return r;
        se[i] = std::sqrt(v);
    }
    r.reason.clear();
    r.rate = k;
    r.rateSe = se[0];
    r.plateau = plateau;
    r.plateauSe = se[1];
    // This is the curve's value at t = 0, the window's start, which need not be the time of the
    // first point.
    r.start = f0;
    r.startSe = se[2];
    r.halfTime = std::log(2.0) / k;
    // The derivative of ln 2 / k has size ln 2 / k^2. A rate of 0.1 with error 0.01 gives a
    // half-time of 6.93 and an error of 0.69.
    r.halfTimeSe = std::log(2.0) * se[0] / (k * k);  // to first order in the rate's error
    r.rSquared = RSquared(p, ssr);
    return r;
}

FitResult ThresholdTime(const FitPoints& p, const FitOptions& options) {
    const size_t n = p.t.size();
    FitResult r = Failed(FitModel::Threshold, static_cast<int>(n), kTooFewPoints);
    const bool given = options.threshold.has_value();
    double threshold = 0.0;
    if (given) {
        if (n < 1)
            return r;
        threshold = *options.threshold;
    } else {
        const size_t base = static_cast<size_t>(options.baselineFrames);
        // The sample SD needs two baseline points, and at least one point must follow the baseline
        // for a crossing to be looked for.
        if (base < 2 || n <= base)
            return r;
        const double mean = std::accumulate(p.y.begin(), p.y.begin() + base, 0.0) / base;
        double m2 = 0.0;
        for (size_t i = 0; i < base; ++i)
            m2 += (p.y[i] - mean) * (p.y[i] - mean);
        // Dividing by base - 1 makes this the sample SD. A baseline of 10, 11, 12 has mean 11 and
        // SD 1, so the threshold is 21.
        threshold = mean + 10.0 * std::sqrt(m2 / static_cast<double>(base - 1));
    }
    r.reason.clear();
    r.threshold = threshold;
    // A given threshold is crossed from whichever side the points start on, and reached by a
    // point on it; the baseline's is crossed upwards, past it.
    if (given && p.y[0] == threshold) {
        r.crossing = p.t[0];
        return r;
    }
    const bool fromAbove = p.y[0] > threshold;
    auto beyond = [&](double y) {
        // The baseline case needs a strict comparison: a flat baseline has SD 0, and a point that
        // merely equals its mean is no crossing.
        return fromAbove ? y <= threshold : given ? y >= threshold : y > threshold;
    };
    for (size_t i = 1; i < n; ++i) {
        if (!beyond(p.y[i]))
            continue;
        const double dy = p.y[i] - p.y[i - 1];
        // Interpolates on the line between the two points around the threshold. From 80 at 10 s to
        // 120 at 12 s, a threshold of 90 is crossed at 10 + 10 * 2 / 40 = 10.5 s. dy is not zero,
        // because the earlier point was not beyond the threshold and this one is.
        r.crossing = p.t[i - 1] + (threshold - p.y[i - 1]) * (p.t[i] - p.t[i - 1]) / dy;
        return r;
    }
    // A result with a reason carries no figure, so the threshold set above is taken back.
    r.threshold.reset();
    r.reason = kNeverCrosses;
    return r;
}

}  // namespace

const char* FitModelName(FitModel model) {
    switch (model) {
        case FitModel::Linear:
            return "linear";
        case FitModel::Exponential:
            return "exponential";
        case FitModel::Threshold:
            break;
    }
    // Threshold leaves the switch and ends here, which also gives the function a return on every
    // path.
    return "threshold";
}

const char* FitQuantityName(FitQuantity quantity) {
    switch (quantity) {
        case FitQuantity::Mean:
            return "mean";
        case FitQuantity::MeanMinusBackground:
            return "mean_minus_background";
        case FitQuantity::Dff0:
            break;
    }
    return "dff0";
}

std::optional<FitModel> FitModelNamed(std::string_view name) {
    // Comparing with FitModelName keeps both directions in step, but a new model must be added to
    // this list or its name will not be found. The match is exact, including case.
    for (const FitModel m : {FitModel::Linear, FitModel::Exponential, FitModel::Threshold})
        if (name == FitModelName(m))
            return m;
    return std::nullopt;
}

std::optional<FitQuantity> FitQuantityNamed(std::string_view name) {
    for (const FitQuantity q :
         {FitQuantity::Mean, FitQuantity::MeanMinusBackground, FitQuantity::Dff0})
        if (name == FitQuantityName(q))
            return q;
    return std::nullopt;
}

std::string FitOptionsProblem(const FitOptions& o) {
    if (o.models.empty())
        return "no model is asked for";
    // Searches only the models before this one, so the message names the second mention.
    for (size_t i = 0; i < o.models.size(); ++i)
        if (std::find(o.models.begin(), o.models.begin() + i, o.models[i]) != o.models.begin() + i)
            return std::string("the model ") + FitModelName(o.models[i]) + " is asked for twice";
    // Checked before the comparisons below, since comparing with NaN is false and would let it
    // through.
    if ((o.windowStart && !std::isfinite(*o.windowStart)) ||
        (o.windowEnd && !std::isfinite(*o.windowEnd)) ||
        (o.threshold && !std::isfinite(*o.threshold)))
        return "the window and the threshold take finite numbers";
    if (o.windowStart && *o.windowStart < 0.0)
        return "the window starts before the run";
    // Equal start and end are accepted, because the window includes both ends.
    if (o.windowStart && o.windowEnd && *o.windowEnd < *o.windowStart)
        return "the window ends before it starts";
    if (o.baselineFrames < 2 || o.baselineFrames > kMaxBaselineFrames)
        return "the baseline takes 2 to " + std::to_string(kMaxBaselineFrames) + " frames";
    return {};
}

std::optional<double> FittedValue(const FitResult& fit, double t) {
    // The kind of curve is told by which figures are set, not by the model field. A slope of 2 and
    // an intercept of 5 give 11 at t = 3.
    if (fit.slope && fit.intercept)
        return *fit.slope * t + *fit.intercept;
    if (fit.rate && fit.plateau && fit.start)
        return *fit.plateau - (*fit.plateau - *fit.start) * std::exp(-*fit.rate * t);
    return std::nullopt;
}

std::vector<FitResult> FitPointsWith(const FitPoints& given, const FitOptions& options) {
    // A failure is told by the status each call returns, never by aborting the program.
    gsl_set_error_handler_off();
    // The models read the points in time order; a table may hold them in any.
    FitPoints points = given;
    if (!std::is_sorted(points.t.begin(), points.t.end())) {
        std::vector<size_t> order(points.t.size());
        std::iota(order.begin(), order.end(), size_t{0});
        // Sorting indices lets t and y be reordered together, and the stable sort keeps points
        // with equal times in their given order. HasCurvature, StartingValues and ThresholdTime
        // all depend on time order.
        std::stable_sort(order.begin(), order.end(),
                         [&given](size_t a, size_t b) { return given.t[a] < given.t[b]; });
        for (size_t i = 0; i < order.size(); ++i) {
            points.t[i] = given.t[order[i]];
            points.y[i] = given.y[order[i]];
        }
    }
    std::vector<FitResult> results;
    for (const FitModel model : options.models) {
        switch (model) {
            case FitModel::Linear:
                results.push_back(FitLinear(points));
                break;
            case FitModel::Exponential:
                results.push_back(FitExponential(points));
                break;
            case FitModel::Threshold:
                results.push_back(ThresholdTime(points, options));
                break;
        }
    }
    return results;
}

void AddFitPoint(FitPoints& points, int64_t elapsedMs, bool complete, double figure,
                 const FitOptions& options) {
    const double seconds = static_cast<double>(elapsedMs) / 1000.0;
    // Without a window start, time counts from the run's start. With a start of 10 s, a point at
    // 12500 ms is stored at t = 2.5.
    const double from = options.windowStart.value_or(0.0);
    if (!complete || !std::isfinite(figure) || seconds < from ||
        (options.windowEnd && seconds > *options.windowEnd))
        return;
    points.t.push_back(seconds - from);
    points.y.push_back(figure);
}

double FigureOf(const RegionPoint& point, FitQuantity quantity) {
    switch (quantity) {
        case FitQuantity::Mean:
            return point.mean;
        case FitQuantity::MeanMinusBackground:
            return point.meanMinusBackground;
        case FitQuantity::Dff0:
            break;
    }
    return point.dff0;
}

FitPoints PointsOf(const std::vector<RegionPoint>& series,
                   std::chrono::steady_clock::time_point origin, const FitOptions& options) {
    FitPoints points;
    for (const RegionPoint& point : series) {
        // Must come before the cast, which rounds toward zero: a point 0.4 ms before the origin
        // would become 0 ms and pass as part of the run.
        if (point.time < origin)
            continue;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(point.time - origin).count();
        AddFitPoint(points, ms, point.complete, FigureOf(point, options.quantity), options);
    }
    return points;
}

std::vector<RegionFit> FitRegions(const RegionStatistics& statistics,
                                  std::chrono::steady_clock::time_point origin,
                                  const FitOptions& options) {
    std::vector<RegionFit> fits;
    // A region without usable points still gets an entry, with its models marked as failed, so
    // entries stay in the set's order of regions.
    for (size_t i = 0; i < statistics.Set().regions.size(); ++i)
        fits.push_back(
            {i, FitPointsWith(PointsOf(statistics.Series(i), origin, options), options)});
    return fits;
}

}  // namespace sorvain
