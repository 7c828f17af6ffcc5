/*
 * Writes a run's frames as CSV text, driven by frame events. Open prepares the run record and the
 * file, the first OnFrameBegun writes the comments and column header, OnRow adds to the chip's
 * counters, and OnFrameFinished turns them and the pixels into one line. Complete frames also go
 * into the summary, which is written to its own file when the series ends. A failed write closes
 * the main file and is reported through the run record.
 */
#include "acquisition/CsvFrameFile.h"

#include <unistd.h>
#include <cerrno>

#include "acquisition/OutputFile.h"
#include "sensor/AtomicFile.h"

namespace sorvain {
namespace {

constexpr int32_t kTiffMax = 65535;

// What the count columns count, for the reader of the file.
constexpr const char* kColumnNotes[] = {
    "saturated: pixels whose raw high byte is 255, the top of the coarse reading's range",
    "flagged: pixels with a non-zero consistency code",
    "clamped: corrected values below 0 or above 65535, clamped in the 16-bit TIFF",
    "complete: 0 for a frame cut short; such frames are left out of the summary",
};

std::string ColumnHeader(int width) {
    std::string out =
        "frame,time,elapsed_ms,chip,temperature_c,int_time_ms,average,saturated,flagged,clamped,"
        "complete";
    char name[32];
    for (int r = 0; r < width; ++r) {
        for (int k = 0; k < width; ++k) {
            std::snprintf(name, sizeof name, ",p_r%02d_c%02d", r, k);
            out += name;
        }
    }
    return out + "\n";
}

}  // namespace

std::filesystem::path SummaryPathFor(const std::filesystem::path& csv) {
    std::string name = csv.filename().string();
    // The length test leaves a file named just ".csv" its whole name, giving ".csv_summary.csv";
    // "run.csv" gives "run_summary.csv".
    if (name.size() > 4 && name.ends_with(".csv"))
        name.resize(name.size() - 4);
    return csv.parent_path() / (name + "_summary.csv");
}

bool CsvFrameFile::Open(const std::filesystem::path& path, bool replace, RunInfo info,
                        std::filesystem::path summaryPath) {
    // Must come before m_path changes, since a failure to close the previous file is reported with
    // the path it had.
    Close();
    m_path = path;
    m_summaryPath = std::move(summaryPath);
    m_run.Begin(std::move(info));
    m_replace = replace;
    m_headerWritten = false;
    m_summary.Clear();
    std::string error;
    const int fd = CreateOutputFile(path, replace, error);
    if (fd >= 0) {
        m_file = fdopen(fd, "w");
        // A failed fdopen does not take over the descriptor, so it has to be closed here; after
        // success fclose closes it too.
        if (m_file == nullptr) {
            ::close(fd);
            error = WriteFailureText(path);
        }
    }
    if (m_file == nullptr) {
        m_run.Fail(error);
        return false;
    }
    return true;
}

void CsvFrameFile::Close() {
    if (m_file == nullptr)
        return;
    errno = 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!closed)
        m_run.Fail(WriteFailureText(m_path));
}

bool CsvFrameFile::Write(const std::string& text) {
    if (m_file == nullptr)
        return false;
    errno = 0;
    // Flushing each text hands it to the system at once, so a finished frame doesn't wait in the
    // stdio buffer.
    if (std::fwrite(text.data(), 1, text.size(), m_file) == text.size() && std::fflush(m_file) == 0)
        return true;
    // What reached the disk stays; the file takes nothing more.
    const std::string failure = WriteFailureText(m_path);
    std::fclose(m_file);
    // With the pointer null, later writes return false and Close does nothing, so the stream isn't
    // closed twice.
    m_file = nullptr;
    m_run.Fail(failure);
    return false;
}

void CsvFrameFile::OnSeriesBegun(const SeriesBegun& event) {
    m_run.OnSeriesBegun(event);
}

void CsvFrameFile::OnFrameBegun(const FrameBegun& event) {
    m_run.OnFrameBegun(event);
    // Chips are numbered from 1 and the array from 0. The counters restart for each frame, and
    // both clocks are read from its beginning, not its end.
    m_counts[event.chip - 1] = Counts{0, 0, 0, event.time.wall, event.time.monotonic};
    // The header waits for a frame because its column count depends on the width: 11 + 144 = 155
    // columns for width 12, 11 + 576 = 587 for width 24.
    if (m_file == nullptr || m_headerWritten)
        return;
    std::string header;
    for (const std::string& line : m_run.Lines())
        header += "# " + line + "\n";
    for (const char* note : kColumnNotes)
        header += std::string("# ") + note + "\n";
    header += ColumnHeader(event.width);
    m_headerWritten = Write(header);
}

void CsvFrameFile::OnRow(const RowEvent& event) {
    Counts& c = m_counts[event.chip - 1];
    c.saturated += event.Saturated();
    c.flagged += event.Flagged();
    // -1 and 65536 count, 0 and 65535 don't. This only counts: the pixel columns of the CSV keep
    // the unclamped values.
    for (int32_t value : event.values.first(static_cast<size_t>(event.width)))
        c.clamped += value < 0 || value > kTiffMax ? 1 : 0;
}

void CsvFrameFile::OnFrameFinished(const FrameFinished& event) {
    // Comes before the file check, so the summary goes on collecting frames even after the main
    // file has failed.
    if (event.complete)
        m_summary.Add(event.chip, event.width, event.frame);
    if (m_file == nullptr || !m_headerWritten)
        return;
    const Counts& c = m_counts[event.chip - 1];
    // The difference is taken on the steady clock, so setting the system time during a run doesn't
    // distort elapsed_ms; the time column uses the wall clock.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        c.monotonic - m_run.Start()->monotonic);
    char fields[256];
    std::snprintf(fields, sizeof fields, "%d,%s,%lld,%d,%.2f,%g,%lld,%d,%d,%d,%d", m_run.Capture(),
                  IsoTime(c.wall).c_str(), static_cast<long long>(elapsed.count()), event.chip,
                  static_cast<double>(event.settings.temperature),
                  static_cast<double>(event.settings.intTime[event.chip - 1]),
                  static_cast<long long>(event.average), c.saturated, c.flagged, c.clamped,
                  event.complete ? 1 : 0);
    std::string line = fields;
    // Seven bytes allow a comma and six characters a value, 4032 bytes for width 24; longer values
    // merely make the string grow.
    line.reserve(line.size() + static_cast<size_t>(event.width * event.width) * 7);
    for (int r = 0; r < event.width; ++r) {
        for (int k = 0; k < event.width; ++k) {
            line += ',';
            line += std::to_string(event.frame[r][k]);
        }
    }
    Write(line + "\n");
}

void CsvFrameFile::OnSeriesFinished(const SeriesFinished&) {
    if (!m_summaryPath.empty())
        WriteSummary();
}

void CsvFrameFile::WriteSummary() {
    std::vector<std::string> comments = m_run.Lines();
    comments.push_back(
        "per chip and pixel: mean and sample standard deviation (n-1) of the "
        "corrected values over the complete frames");
    const std::string text = m_summary.Text(comments);
    std::string error;
    const int fd = CreateOutputFile(m_summaryPath, m_replace, error);
    if (fd < 0) {
        m_run.Fail(error);
        return;
    }
    errno = 0;
    // WriteWhole's result tests true on failure, hence the negation.
    const bool whole = !WriteWhole(fd, text);
    // The text is made before the descriptor is closed, because close may change errno.
    const std::string failure = WriteFailureText(m_summaryPath);
    if (!whole) {
        ::close(fd);
        m_run.Fail(failure);
    } else if (::close(fd) != 0) {
        m_run.Fail(WriteFailureText(m_summaryPath));
    }
}

}  // namespace sorvain
