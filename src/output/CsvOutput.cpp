/*
 * Turns the events of a run into a CSV file with a line per chip frame, and for a series a
 * per-pixel summary beside it. The header waits for the first frame, whose width sets the number
 * of pixel columns, and lines for frames or missing chips are added only once that header is
 * written. The run record supplies the comment lines, capture number and start time, and takes the
 * failures. The summary is written when the series finishes but committed in Close, after the
 * frame file, so that it does not appear without its data.
 */
#include "output/CsvOutput.h"

#include <algorithm>
#include <cstdio>

#include "acquisition/PixelRule.h"
#include "output/CsvText.h"

namespace sorvain {
namespace {

constexpr int32_t kTiffMax = 65535;

// What the columns hold, for the reader of the file.
constexpr const char* kCsvColumnNotes[] = {
    "average: the frame's integer average as the text output prints it (sum / pixels, "
    "truncated); mean: the exact mean. Both are empty for an incomplete frame",
    kSaturatedRuleText,
    kFlaggedRuleText,
    "clamped: corrected values below 0 or above 65535, clamped in the 16-bit TIFF; temperature_c, "
    "flagged and clamped are empty for a frame read back from a TIFF, which keeps none of them, "
    "and so is saturated from a TIFF that keeps no count",
    "complete: 0 for a frame cut short (its missing rows hold 0); such frames are in no average",
    "rows: the rows the frame received; a chip asked for and not taken (the instrument was lost "
    "or the run stopped first) has a line with rows 0 and no values",
};

}  // namespace

std::string CsvColumnHeader(int width) {
    std::string out =
        "frame,time,elapsed_ms,chip,temperature_c,int_time_ms,average,mean,saturated,flagged,"
        "clamped,complete,rows";
    char name[32];
    // Row by row, the order in which OnFrameFinished appends the values; the two loops must stay
    // alike. A width of 2 gives p_r00_c00, p_r00_c01, p_r01_c00, p_r01_c01.
    for (int r = 0; r < width; ++r) {
        for (int k = 0; k < width; ++k) {
            std::snprintf(name, sizeof name, ",p_r%02d_c%02d", r, k);
            out += name;
        }
    }
    return out + "\n";
}

std::filesystem::path SummaryPathFor(const std::filesystem::path& csv) {
    std::string name = csv.filename().string();
    // Only a lower-case ending with something before it is cut: "run.csv" gives "run_summary.csv",
    // while a file named just ".csv" gives ".csv_summary.csv".
    if (name.size() > 4 && name.ends_with(".csv"))
        name.resize(name.size() - 4);
    return csv.parent_path() / (name + "_summary.csv");
}

bool CsvOutput::Open(const OutputRun& run) {
    m_series = run.series;
    m_replace = run.replace;
    return m_run.Open(m_file, run);
}

bool CsvOutput::Write(const std::string& text) {
    if (m_run.Write(m_file, text))
        return true;
    m_summary.Discard();
    return false;
}

void CsvOutput::WriteHeader(int width) {
    m_width = width;
    std::string header = CommentLines(m_run.Lines());
    for (const char* note : kCsvColumnNotes)
        header += std::string("# ") + note + "\n";
    header += CsvColumnHeader(width);
    // Stays false when the write fails, so no frame line can follow a missing header; the next
    // frame to begin tries again.
    m_headerWritten = Write(header);
}

void CsvOutput::OnFrameBegun(const FrameBegun& event) {
    m_run.OnFrameBegun(event);
    if (!m_headerWritten)
        WriteHeader(event.width);
}

void CsvOutput::OnFrameFinished(const ChipFrameValue& frame) {
    m_run.OnFrameFinished(frame);
    if (!m_headerWritten)
        return;
    int clamped = 0;
    // Counts here what the 16-bit range cannot hold; the values themselves go into the line
    // unclamped.
    for (int r = 0; r < frame.width; ++r)
        for (int k = 0; k < frame.width; ++k)
            clamped += frame.values[r][k] < 0 || frame.values[r][k] > kTiffMax ? 1 : 0;
    // Taken from the monotonic clock, so a change of the wall clock during a run does not disturb
    // it. The cast truncates: 1999.7 ms becomes 1999.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        frame.begun.monotonic - m_run.Start().monotonic);
    char average[32] = "";
    char mean[40] = "";
    if (frame.average)
        std::snprintf(average, sizeof average, "%lld", static_cast<long long>(*frame.average));
    if (frame.mean)
        std::snprintf(mean, sizeof mean, "%.6f", *frame.mean);
    // A frame read back from a file may not tell its marks, nor how many values were clamped;
    // a TIFF keeps the saturated count only.
    char marks[48] = ",";
    if (frame.marks != PixelMarks::None && frame.fromSixteenBits)
        std::snprintf(marks, sizeof marks, "%d,", frame.saturated);
    else if (frame.marks != PixelMarks::None)
        std::snprintf(marks, sizeof marks, "%d,%d", frame.saturated, frame.flagged);
    char clamps[16] = "";
    if (!frame.fromSixteenBits)
        std::snprintf(clamps, sizeof clamps, "%d", clamped);
    char temperature[32] = "";
    if (!frame.fromSixteenBits)
        std::snprintf(temperature, sizeof temperature, "%.2f",
                      static_cast<double>(frame.settings.temperature));
    char fields[320];
    // Twelve conversions fill the thirteen columns before the pixels, because marks brings its own
    // comma. A change here must be matched in CsvColumnHeader and in the line for a missing chip
    // in OnCaptureFinished.
    std::snprintf(fields, sizeof fields, "%d,%s,%lld,%d,%s,%g,%s,%s,%s,%s,%d,%d", m_run.Capture(),
                  IsoTime(frame.begun.wall).c_str(), static_cast<long long>(elapsed.count()),
                  frame.chip, temperature,
                  static_cast<double>(frame.settings.intTime[frame.chip - 1]), average, mean, marks,
                  clamps, frame.complete ? 1 : 0, frame.rows);
    // A frame cut short counts as taken too: it has its own line with complete 0, and
    // OnCaptureFinished must not add a second one for that chip.
    if (frame.chip >= 1 && frame.chip <= 4)
        m_takenThisCapture[static_cast<size_t>(frame.chip - 1)] = true;
    std::string line = fields;
    // Room for a comma and six characters per pixel, 1008 bytes for a 12 by 12 frame. It only
    // saves reallocations; longer values still fit.
    line.reserve(line.size() + static_cast<size_t>(frame.Pixels()) * 7);
    for (int r = 0; r < frame.width; ++r) {
        for (int k = 0; k < frame.width; ++k) {
            line += ',';
            line += std::to_string(frame.values[r][k]);
        }
    }
    Write(line + "\n");
}

void CsvOutput::OnCaptureBegun(const CaptureBegun&) {
    m_run.OnCaptureBegun();
    // Without this reset, a chip taken in one capture and lost in the next would get no line in
    // the second.
    m_takenThisCapture = {};
}

void CsvOutput::OnCaptureFinished(const CaptureFinished&) {
    if (!m_headerWritten)
        return;
    // Each chip the run asks for has a line in every capture, taken or not.
    const FrameSettings& s = m_run.Settings();
    std::string lines;
    // Capped at 4, the size of m_takenThisCapture.
    for (int chip = 1; chip <= std::min(s.chipsInstalled, 4); ++chip) {
        const auto k = static_cast<size_t>(chip - 1);
        if (!s.channels[k] || m_takenThisCapture[k])
            continue;
        char fields[96];
        // Leaves the unknown columns empty but keeps their commas. Capture 3, chip 2 at 10 ms
        // gives "3,,,2,,10,,,,,,0,0", thirteen fields like those of a taken frame.
        std::snprintf(fields, sizeof fields, "%d,,,%d,,%g,,,,,,0,0", m_run.Capture(), chip,
                      static_cast<double>(s.intTime[k]));
        lines += fields;
        // One empty field per pixel, 144 commas for a width of 12, so the line has as many columns
        // as the header.
        for (int i = 0; i < m_width * m_width; ++i)
            lines += ',';
        lines += '\n';
    }
    if (!lines.empty())
        Write(lines);
}

void CsvOutput::OnSeriesFinished(const SeriesFinished& event) {
    if (!m_series || !m_file.IsOpen())
        return;
    std::vector<std::string> comments = m_run.Lines();
    comments.push_back(
        "per chip and pixel: mean and sample standard deviation (n-1) of the corrected values "
        "over the complete frames");
    // Made only now, so that a killed series leaves no empty summary behind.
    std::string error;
    // Open and Write share the error text, and Write runs only if Open succeeded, so Fail reports
    // whichever step went wrong.
    if (m_summary.Open(SummaryPathFor(m_file.Path()), m_replace, error) &&
        m_summary.Write(SummaryText(event.statistics, comments), error)) {
        m_summaryReady = true;
        return;
    }
    m_summary.Discard();
    m_run.Fail(error);
}

void CsvOutput::Close() {
    m_written.clear();
    // A run without a frame writes no file, as none of the outputs does, and leaves an earlier
    // one of the name as it was.
    if (!m_file.IsOpen() || m_run.Frames() == 0) {
        m_file.Discard();
        m_summary.Discard();
        return;
    }
    // The closing lines must go in before the commit below, which puts the file under its final
    // name.
    Write(CommentLines(m_run.EndLines()));
    std::string error;
    if (m_file.IsOpen()) {
        if (m_file.Commit(error)) {
            m_written.push_back(m_file.Path());
        } else {
            // The frames stay in their partial file; a summary of them alone would mislead.
            m_run.Fail(error);
            m_summaryReady = false;
        }
    }
    if (m_summaryReady) {
        if (m_summary.Commit(error))
            m_written.push_back(m_summary.Path());
        else
            m_run.Fail(error);
    }
    // Drops a summary that was written but is no longer wanted, as when the frame file could not
    // be committed.
    m_summary.Discard();
}

std::string SummaryText(const SeriesStatistics& statistics,
                        const std::vector<std::string>& comments) {
    std::string out = CommentLines(comments);
    out += "chip,row,col,frames,mean,sd\n";
    char line[128];
    for (int chip = 1; chip <= 4; ++chip) {
        const SeriesStatistics::Chip& c = statistics.Of(chip);
        // A chip with no complete frames gets no lines at all. The pixels are stored row by row:
        // with a width of 12, index 29 is row 2, column 5.
        for (int i = 0; c.frames > 0 && i < c.width * c.width; ++i) {
            const SeriesStatistics::Moments& m = c.pixels[static_cast<size_t>(i)];
            // Ends with a comma, so the sd column exists even when nothing is printed after it;
            // len marks where the sd is then added.
            int len = std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.4f,", chip, i / c.width,
                                    i % c.width, c.frames, m.mean);
            // One frame has no spread to estimate: the field stays empty.
            if (const auto sd = SeriesStatistics::SampleSd(m, c.frames))
                len +=
                    std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "%.4f", *sd);
            out.append(line, static_cast<size_t>(len));
            out += '\n';
        }
    }
    return out;
}

}  // namespace sorvain
