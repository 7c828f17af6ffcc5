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
    for (int32_t code : event.codes)
        m_inconsistent += code != 0 ? 1 : 0;
    // Pairs are (lb, hb): a high byte of 0xFF is the top of the coarse scale.
    for (size_t i = 1; i < event.raw.size(); i += 2)
        m_saturated += event.raw[i] == 0xFF ? 1 : 0;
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
    shot.temperature = event.temperature;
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
