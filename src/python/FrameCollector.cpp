#include "python/FrameCollector.h"

#include <algorithm>

namespace sorvain::python {

void FrameCollector::Reset() {
    m_shots.clear();
    m_seriesAverages.clear();
    m_captures = 0;
}

void FrameCollector::OnCaptureBegun(const CaptureBegun&) {
    ++m_captures;
}

void FrameCollector::OnFrameBegun(const FrameBegun&) {
    m_saturated = 0;
    m_inconsistent = 0;
}

void FrameCollector::OnRow(const RowEvent& event) {
    m_inconsistent += event.Flagged();
    m_saturated += event.Saturated();
}

void FrameCollector::OnFrameFinished(const FrameFinished& event) {
    ChipShot shot;
    shot.capture = m_captures > 0 ? m_captures - 1 : 0;
    shot.chip = event.chip;
    shot.width = event.width;
    shot.values.reserve(static_cast<size_t>(event.width * event.width));
    for (int r = 0; r < event.width; ++r)
        for (int c = 0; c < event.width; ++c)
            shot.values.push_back(event.frame[r][c]);
    shot.sum = event.sum;
    shot.average = event.average;
    shot.temperature = event.settings.temperature;
    shot.complete = event.complete;
    shot.saturated = m_saturated;
    shot.inconsistent = m_inconsistent;
    shot.settings = event.settings;
    shot.time = event.time;
    m_shots.push_back(std::move(shot));
    if (onFrame)
        onFrame(m_shots.back());
}

void FrameCollector::OnSeriesFinished(const SeriesFinished& event) {
    const int chips = std::clamp(event.chips, 0, static_cast<int>(event.frameAverages.size()));
    m_seriesAverages.assign(event.frameAverages.begin(), event.frameAverages.begin() + chips);
}

}  // namespace sorvain::python
