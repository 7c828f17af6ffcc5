/*
 * Gives each capture outside a series, and each series, its own set of data files by opening and
 * closing the output set around the events it forwards. m_inSeries decides which event does so:
 * within a series the captures neither open nor close anything. Files are opened before the
 * beginning event is forwarded and closed after the finishing one, so the outputs see both.
 */
#include "output/DataFilesRecorder.h"

#include <string>
#include <system_error>

#include "acquisition/DataFile.h"
#include "output/OutputDestinations.h"

namespace sorvain {

void DataFilesRecorder::SetEnabled(bool on) {
    m_enabled = on;
    if (!on) {
        m_outputs.Close();
        return;
    }
    // Said when it is ticked, before a run starts, not after the run took its frames.
    std::string problem;
    // The name only has to lie in the folder, since a missing file is judged by its folder. A
    // problem is only reported: recording stays on, and OpenFiles tries again at the next run.
    if (MakeFolder(m_folder, problem))
        problem = DestinationProblem(m_folder / "FrameData_.csv", false);
    if (!problem.empty())
        m_messages.ShowMessage(MessageBox::Warning("Data files cannot be written: " + problem));
}

void DataFilesRecorder::OpenFiles(bool series) {
    m_outputs.Close();
    std::string error;
    if (!MakeFolder(m_folder, error)) {
        ++m_failures;
        m_messages.ShowMessage(MessageBox::Plain(error));
        return;
    }
    // A name none of the outputs' files has yet.
    const std::string name =
        TakeNumberedName("FrameData_" + FormatTimeStamp(m_clock()), [this](const std::string& n) {
            // With an error code exists does not throw; a path it cannot examine counts as free.
            std::error_code ec;
            for (const OutputKind& kind : OutputKinds())
                if (std::filesystem::exists(m_folder / (n + kind.extensions.front()), ec))
                    return false;
            return true;
        });
    std::vector<OutputRequest> requests;
    for (const OutputKind& kind : OutputKinds())
        requests.push_back({kind.id, m_folder / (name + kind.extensions.front())});
    OutputRun run = m_run();
    run.series = series;
    run.replace = false;
    m_outputs.Open(requests, run);
}

void DataFilesRecorder::OnSeriesBegun(const SeriesBegun& event) {
    // Set even while recording is off, so that turning it on in mid-series does not start a file
    // for each remaining capture.
    m_inSeries = true;
    if (m_enabled)
        OpenFiles(true);
    m_outputs.OnSeriesBegun(event);
}

void DataFilesRecorder::OnCaptureBegun(const CaptureBegun& event) {
    if (m_enabled && !m_inSeries)
        OpenFiles(false);
    m_outputs.OnCaptureBegun(event);
}

void DataFilesRecorder::OnCaptureFinished(const CaptureFinished& event) {
    m_outputs.OnCaptureFinished(event);
    if (!m_inSeries)
        m_outputs.Close();
}

void DataFilesRecorder::OnSeriesFinished(const SeriesFinished& event) {
    m_inSeries = false;
    m_outputs.OnSeriesFinished(event);
    m_outputs.Close();
}

}  // namespace sorvain
