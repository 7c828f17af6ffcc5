/*
 * Gathers the start and first settings of a run from its events and hands them to RunInfoLines.
 */
#include "acquisition/RunRecord.h"

namespace sorvain {

void RunRecord::Begin(RunInfo info) {
    m_info = std::move(info);
    m_capture = 0;
    m_start.reset();
    m_firstSettings.reset();
}

void RunRecord::OnSeriesBegun(const SeriesBegun& event) {
    // The first event to arrive, series or frame, sets the start; later ones, such as further
    // frames, leave it.
    if (!m_start)
        m_start = event.time;
}

void RunRecord::OnFrameBegun(const FrameBegun& event) {
    if (!m_start)
        m_start = event.time;
    if (!m_firstSettings)
        m_firstSettings = event.settings;
}

std::vector<std::string> RunRecord::Lines() const {
    if (!m_firstSettings || !m_start)
        return {};
    return RunInfoLines(m_info, *m_firstSettings, m_start->wall);
}

void RunRecord::Fail(const std::string& text) {
    m_failed = true;
    ++m_failures;
    m_messages.ShowMessage(MessageBox::Plain(text));
}

}  // namespace sorvain
