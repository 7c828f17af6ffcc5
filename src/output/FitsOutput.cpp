/*
 * Writes the curve fits of a run's regions as one CSV file. Frames are only counted in the run
 * record as they pass; the points come from the shared region statistics, and the whole text is
 * built and written in Close. Open leaves the file closed when the run has no regions or no
 * statistics, and Close then writes nothing.
 */
#include "output/FitsOutput.h"

#include <cstdio>
#include <optional>
#include <string>

#include "output/CsvText.h"

namespace sorvain {
namespace {

constexpr const char* kFitColumnNotes[] = {
    "one line per region and model, over the complete frames of the run whose figure is a "
    "number and that lie in the window; t: seconds since the window's start (the run's start "
    "without one), in the whole milliseconds of the regions CSV's elapsed_ms",
    "n: the points used; converged: 1 when the fit was made, 0 with the reason (too few "
    "points, no curvature, diverged, never crosses) and no figures",
    "linear: figure = slope * t + intercept; exponential: figure = plateau - (plateau - start) "
    "* exp(-rate * t), half_time = ln 2 / rate; r_squared: 1 - SSR / SST",
    "*_se: standard errors from the covariance, scaled by the residual variance SSR / (n - "
    "parameters)",
    "threshold_time_s: the first time the figure crosses the threshold, by linear "
    "interpolation between frames",
};

constexpr const char* kFitColumns =
    "region,chip,model,quantity,window_start_s,window_end_s,n,converged,reason,slope,slope_se,"
    "intercept,intercept_se,rate_per_s,rate_se,plateau,plateau_se,start,start_se,half_time_s,"
    "half_time_se,r_squared,threshold,threshold_time_s\n";

// The comma comes first and is added even without a value, so a missing figure leaves an empty
// field and later columns keep their place. Values have ten significant digits.
void AppendFigure(std::string& line, const std::optional<double>& value) {
    line += ',';
    if (!value)
        return;
    char text[48];
    std::snprintf(text, sizeof text, "%.10g", *value);
    line += text;
}

std::string FigureText(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// States the options as comment lines, so the figures can be read without the program's settings.
// A window from 5 without an end reads "fit window s: 5 to the end"; without a threshold, the line
// gives the rule based on the baseline points instead.
std::vector<std::string> OptionLines(const FitOptions& o) {
    std::string models;
    for (const FitModel m : o.models)
        models += std::string(models.empty() ? "" : ", ") + FitModelName(m);
    std::vector<std::string> lines{"fit models: " + models,
                                   std::string("fit quantity: ") + FitQuantityName(o.quantity)};
    lines.push_back(
        "fit window s: " + (o.windowStart ? FigureText(*o.windowStart) : std::string()) + " to " +
        (o.windowEnd ? FigureText(*o.windowEnd) : std::string("the end")));
    lines.push_back("fit threshold: " + (o.threshold
                                             ? FigureText(*o.threshold)
                                             : "the mean plus 10 sample SDs of the first " +
                                                   std::to_string(o.baselineFrames) + " points"));
    return lines;
}

}  // namespace

bool FitsOutput::Open(const OutputRun& run) {
    m_written.clear();
    m_statistics = run.regionStatistics;
    m_set = run.regions;
    m_options = run.fits;
    // Having nothing to fit is not a failure, so this reports success without opening a file.
    if (!m_set || !m_statistics)
        return true;
    return m_run.Open(m_file, run);
}

void FitsOutput::OnFrameFinished(const ChipFrameValue& frame) {
    if (m_statistics)
        m_run.OnFrameFinished(frame);
}

// Dereferences the regions and the statistics unchecked: Close calls it only with the file open,
// and Open opens it only when both are present.
std::string FitsOutput::Text() const {
    std::vector<std::string> lines = m_run.Lines();
    for (std::string& line : RegionLines(*m_set))
        lines.push_back(std::move(line));
    for (std::string& line : OptionLines(m_options))
        lines.push_back(std::move(line));
    for (const char* note : kFitColumnNotes)
        lines.emplace_back(note);
    std::string text = CommentLines(lines) + kFitColumns;
    // Two columns in one string, the same for all lines: "2,10" for a window from 2 to 10, "5,"
    // without an end and "," without either limit.
    const std::string window = (m_options.windowStart ? FigureText(*m_options.windowStart) : "") +
                               "," + (m_options.windowEnd ? FigureText(*m_options.windowEnd) : "");
    for (const RegionFit& fit : FitRegions(*m_statistics, m_run.Start().monotonic, m_options)) {
        const Region& region = m_statistics->Set().regions[fit.region];
        // Models that could not be fitted get a line as well, with converged 0 and the reason.
        for (const FitResult& r : fit.results) {
            // Fills the first nine columns, up to reason. The region's name goes through CsvField
            // because a comma or quote in it would otherwise shift the columns after it.
            std::string line = CsvField(region.name) + "," + std::to_string(region.chip) + "," +
                               FitModelName(r.model) + "," + FitQuantityName(m_options.quantity) +
                               "," + window + "," + std::to_string(r.points) + "," +
                               (r.Made() ? "1" : "0") + "," + r.reason;
            // These fifteen figures must stand in the order of kFitColumns from slope to
            // threshold_time_s; nothing else ties a value to its column.
            for (const auto& value :
                 {r.slope, r.slopeSe, r.intercept, r.interceptSe, r.rate, r.rateSe, r.plateau,
                  r.plateauSe, r.start, r.startSe, r.halfTime, r.halfTimeSe, r.rSquared,
                  r.threshold, r.crossing})
                AppendFigure(line, value);
            text += line + "\n";
        }
    }
    return text + CommentLines(m_run.EndLines());
}

void FitsOutput::Close() {
    m_written.clear();
    // A run without a frame writes no file and leaves an earlier one of the name as it was.
    if (!m_file.IsOpen() || m_run.Frames() == 0) {
        m_file.Discard();
        return;
    }
    std::string error;
    // A failed write discards the partial file, as the text can be incomplete; a failed commit
    // below does not, since by then the text is whole.
    if (!m_file.Write(Text(), error)) {
        m_file.Discard();
        m_run.Fail(error);
        return;
    }
    // One that cannot be put in place keeps its partial file, which the error names.
    if (m_file.Commit(error))
        m_written.push_back(m_file.Path());
    else
        m_run.Fail(error);
}

}  // namespace sorvain
