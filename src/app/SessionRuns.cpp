#include "app/Session.h"
#include "output/RunPlayback.h"

namespace sorvain {

bool Session::OpenRun(const std::filesystem::path& path) {
    // Its frames would run into the series' own files and averages.
    if (SeriesRunning()) {
        m_ui.ShowMessage(MessageBox::Plain("A run cannot be opened while a series runs."));
        return false;
    }
    RunRead read = ReadRunFile(path);
    if (!read.run) {
        m_ui.ShowMessage(MessageBox::Plain(read.error));
        return false;
    }
    m_openRun = std::make_shared<const RecordedRun>(std::move(*read.run));
    return true;
}

void Session::PlayOpenRun(bool dataFiles) {
    if (!m_openRun)
        return;
    const bool recording = m_dataFiles.Enabled();
    if (!dataFiles)
        m_dataFiles.SetEnabled(false);
    m_playing = true;
    // The regions are measured once per frame, before anything reads their figures.
    m_regionStatistics.Restart();
    // Through the hub's door for runs read back: every listener but the instrument's own text.
    PlayRun(*m_openRun, {&m_hub.ReadBack()});
    m_playing = false;
    m_dataFiles.SetEnabled(recording);
}

OutputRun Session::RunForDataFiles() const {
    if (!m_playing || !m_openRun)
        return CurrentRun();
    OutputRun run = AnalysisRun(*m_openRun, SORVAIN_VERSION, m_regions);
    run.regionStatistics = m_regionStatistics.Current();
    run.fits = m_fitOptions;
    return run;
}

}  // namespace sorvain
