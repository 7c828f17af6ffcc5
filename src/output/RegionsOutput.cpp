/*
 * Turns the figures measured for regions into CSV rows as frames finish. Open takes the run's
 * region set and statistics and opens the pending file, OnFrameBegun writes the header,
 * OnFrameFinished adds the rows, and Close writes the end lines and puts the file in place.
 * m_headerWritten ties these steps together: rows and end lines go out only after a header did.
 * Without regions the file is not opened, and Close has nothing to put in place.
 */
#include "output/RegionsOutput.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "acquisition/PixelRule.h"
#include "output/CsvText.h"

namespace sorvain {
namespace {

constexpr const char* kRegionsColumnNotes[] = {
    "one line per chip frame and region on its chip; frame: the capture, as in the frames' CSV",
    "n: the region's pixels in this frame's size; mean, sd (sample, n-1), min, max: of their "
    "corrected values",
    kSaturatedRuleText,
    "background: the chip's background averaged over the region, empty without one of this "
    "frame size; mean_minus_background: mean less that",
    "dff0: (F - F0) / F0 with F the mean less the background (the mean where there is none) "
    "and F0 the mean of F over the region's first complete frames of the series (outside a "
    "series, since the regions were put in use), as many as the regions f0 frames line says; "
    "empty until they are in; f0: that F0",
    "f0_noise: why a dF/F0 is not to be trusted: F0 below 3 SD of F (the sample SD of F over "
    "the F0 frames) or below 1% of full scale (4095); empty where it is",
    "complete: 0 for a frame cut short; its figures are empty",
};

// Puts the separating comma first, so an absent value leaves an empty field and the columns after
// it keep their places.
void AppendNumber(std::string& line, const std::optional<double>& value, const char* format) {
    line += ',';
    if (!value)
        return;
    char text[48];
    std::snprintf(text, sizeof text, format, *value);
    // A value that rounds to zero is written as zero, without a sign.
    const std::string_view written = text;
    // -0.0000004 prints as -0.000000 and becomes 0.000000; -0.000001 has a 1 among its digits and
    // keeps its sign.
    if (written.front() == '-' && written.find_first_not_of("-0.") == std::string_view::npos)
        line += written.substr(1);
    else
        line += written;
}

template <typename Integer>
void AppendInteger(std::string& line, const std::optional<Integer>& value) {
    line += ',';
    if (value)
        line += std::to_string(*value);
}

// Has to match the order in which OnFrameFinished builds a row: four fields from identity, then
// region, complete and n, then the ten appended after them.
constexpr const char* kColumns =
    "frame,time,elapsed_ms,chip,region,complete,n,mean,sd,min,max,saturated,background,"
    "mean_minus_background,dff0,f0,f0_noise\n";

}  // namespace

bool RegionsOutput::Open(const OutputRun& run) {
    m_written.clear();
    m_headerWritten = false;
    m_statistics = run.regionStatistics;
    m_set = run.regions;
    // Still a success: having no regions in use is not an error to report, and the run goes on
    // without this file.
    if (!m_set || !m_statistics)
        return true;
    return m_run.Open(m_file, run);
}

void RegionsOutput::WriteHeader() {
    std::vector<std::string> lines = m_run.Lines();
    for (std::string& line : RegionLines(*m_set))
        lines.push_back(std::move(line));
    for (const char* note : kRegionsColumnNotes)
        lines.emplace_back(note);
    m_headerWritten = m_run.Write(m_file, CommentLines(lines) + kColumns);
}

void RegionsOutput::OnFrameBegun(const FrameBegun& event) {
    m_run.OnFrameBegun(event);
    if (!m_headerWritten && m_file.IsOpen())
        WriteHeader();
}

void RegionsOutput::OnFrameFinished(const ChipFrameValue& frame) {
    if (!m_statistics)
        return;
    m_run.OnFrameFinished(frame);
    if (!m_headerWritten)
        return;
    // Both times are monotonic, so setting the wall clock during a run does not change the figure;
    // a frame begun 1.25 s after the start gives 1250.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        frame.begun.monotonic - m_run.Start().monotonic);
    const std::string identity = std::to_string(m_run.Capture()) + "," + IsoTime(frame.begun.wall) +
                                 "," + std::to_string(elapsed.count()) + "," +
                                 std::to_string(frame.chip);
    std::string lines;
    // Latest() is about this very frame because the statistics are measured before the outputs
    // hear of it; m.region is an index into the statistics' own set.
    for (const RegionMeasure& m : m_statistics->Latest()) {
        std::string line = identity;
        line += ',' + CsvField(m_statistics->Set().regions[m.region].name);
        // The flag brings the commas on both of its sides, so n follows without one. A frame cut
        // short reads ",0," and then an empty n.
        line += m.complete ? ",1," : ",0,";
        if (m.complete)
            line += std::to_string(m.pixels);
        AppendNumber(line, m.mean, "%.6f");
        AppendNumber(line, m.sd, "%.6f");
        AppendInteger(line, m.min);
        AppendInteger(line, m.max);
        AppendInteger(line, m.saturated);
        AppendNumber(line, m.background, "%.6f");
        AppendNumber(line, m.meanMinusBackground, "%.6f");
        // One format for every dF/F0, fine enough for the means' six decimals.
        AppendNumber(line, m.dff0, "%.12f");
        AppendNumber(line, m.f0, "%.6f");
        line += ',' + CsvField(F0NoiseText(m.f0Noise));
        lines += line + "\n";
    }
    // The rows of a frame go out in one write; with no region measured there is nothing to send.
    if (!lines.empty())
        m_run.Write(m_file, lines);
}

void RegionsOutput::Close() {
    m_written.clear();
    // A run without a frame writes no file and leaves an earlier one of the name as it was.
    if (!m_file.IsOpen() || m_run.Frames() == 0) {
        m_file.Discard();
        return;
    }
    if (!m_headerWritten)
        WriteHeader();
    if (m_headerWritten)
        m_run.Write(m_file, CommentLines(m_run.EndLines()));
    std::string error;
    if (m_file.IsOpen()) {
        // The path is listed only once Commit has put the file there; otherwise the error, which
        // may name the partial file kept, goes to the run record.
        if (m_file.Commit(error))
            m_written.push_back(m_file.Path());
        else
            m_run.Fail(error);
    }
}

}  // namespace sorvain
