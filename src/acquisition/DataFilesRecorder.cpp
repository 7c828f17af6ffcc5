/*
 * Opens a CSV and a TIFF file for each recorded run and passes the frame events on to them. A
 * series keeps one pair open across its captures, while a capture outside a series has a pair of
 * its own, closed when it finishes. m_inSeries tells the two cases apart.
 */
#include "acquisition/DataFilesRecorder.h"

#include <string>
#include <system_error>

#include "acquisition/DataFile.h"

namespace sorvain {

void DataFilesRecorder::SetEnabled(bool on) {
    m_enabled = on;
    if (!on)
        CloseFiles();
}

void DataFilesRecorder::OpenFiles(bool series) {
    CloseFiles();
    std::string error;
    if (!MakeFolder(m_folder, error)) {
        ++m_failures;
        m_messages.ShowMessage(MessageBox::Plain(error));
        return;
    }
    const std::string name =
        TakeNumberedName("FrameData_" + FormatTimeStamp(m_clock()), [this](const std::string& n) {
            std::error_code ec;
            // Both names must be free, so the CSV and the TIFF share one stem: an existing .tif
            // alone moves both to "_2".
            return !std::filesystem::exists(m_folder / (n + ".csv"), ec) &&
                   !std::filesystem::exists(m_folder / (n + ".tif"), ec);
        });
    const std::filesystem::path base = m_folder / name;
    const RunInfo info = m_info();
    const auto csv = std::filesystem::path(base).concat(".csv");
    m_csv.Open(csv, false, info, series ? SummaryPathFor(csv) : std::filesystem::path());
    m_tiff.Open(std::filesystem::path(base).concat(".tif"), false, info);
}

void DataFilesRecorder::CloseFiles() {
    m_csv.Close();
    m_tiff.Close();
}

void DataFilesRecorder::OnSeriesBegun(const SeriesBegun& event) {
    // Set even while recording is off, so turning it on in mid-series opens nothing until the next
    // series or single capture.
    m_inSeries = true;
    if (!m_enabled)
        return;
    // Opening comes first because CsvFrameFile::Open begins a new run record, which the event is
    // then entered in.
    OpenFiles(true);
    m_csv.OnSeriesBegun(event);
    m_tiff.OnSeriesBegun(event);
}

void DataFilesRecorder::OnCaptureBegun(const CaptureBegun& event) {
    if (m_enabled && !m_inSeries)
        OpenFiles(false);
    m_csv.OnCaptureBegun(event);
    m_tiff.OnCaptureBegun(event);
}

void DataFilesRecorder::OnFrameBegun(const FrameBegun& event) {
    m_csv.OnFrameBegun(event);
    m_tiff.OnFrameBegun(event);
}

void DataFilesRecorder::OnRow(const RowEvent& event) {
    m_csv.OnRow(event);
}

void DataFilesRecorder::OnFrameFinished(const FrameFinished& event) {
    m_csv.OnFrameFinished(event);
    m_tiff.OnFrameFinished(event);
}

void DataFilesRecorder::OnCaptureFinished(const CaptureFinished&) {
    if (!m_inSeries)
        CloseFiles();
}

void DataFilesRecorder::OnSeriesFinished(const SeriesFinished& event) {
    m_inSeries = false;
    m_csv.OnSeriesFinished(event);
    CloseFiles();
}

}  // namespace sorvain
