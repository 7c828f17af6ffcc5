#include "acquisition/DataFilesRecorder.h"

#include <string>
#include <system_error>

namespace sorvain {

void DataFilesRecorder::SetEnabled(bool on) {
    m_enabled = on;
    if (!on)
        CloseFiles();
}

void DataFilesRecorder::OpenFiles(bool series) {
    CloseFiles();
    std::error_code ignored;  // a folder that cannot be made shows when the files are created
    std::filesystem::create_directories(m_folder, ignored);
    const std::string stem = "FrameData_" + FormatTimeStamp(m_clock());
    // Two runs within a second: the later one gets "_2", "_3", ... as the kinetic file does.
    std::filesystem::path base = m_folder / stem;
    for (int n = 2; n < 1000; ++n) {
        std::error_code ec;
        const auto csv = std::filesystem::path(base).concat(".csv");
        const auto tif = std::filesystem::path(base).concat(".tif");
        if (!std::filesystem::exists(csv, ec) && !std::filesystem::exists(tif, ec))
            break;
        base = m_folder / (stem + "_" + std::to_string(n));
    }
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
    m_inSeries = true;
    if (!m_enabled)
        return;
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
