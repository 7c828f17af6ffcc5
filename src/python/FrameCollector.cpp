#include "python/FrameCollector.h"

#include <algorithm>
#include <utility>

namespace sorvain::python {

void FrameCollector::Reset() {
    m_taken = CallFrames{};
}

CallFrames FrameCollector::Take() {
    return std::exchange(m_taken, CallFrames{});
}

void FrameCollector::OnCaptureBegun(const CaptureBegun&) {
    ++m_taken.captures;
}

void FrameCollector::OnFrameFinished(const ChipFrameValue& frame) {
    ChipShot shot;
    shot.capture = m_taken.captures > 0 ? m_taken.captures - 1 : 0;
    shot.chip = frame.chip;
    shot.width = frame.width;
    shot.values.reserve(static_cast<size_t>(frame.Pixels()));
    for (int r = 0; r < frame.width; ++r)
        for (int c = 0; c < frame.width; ++c)
            shot.values.push_back(frame.values[r][c]);
    shot.sum = frame.sum;
    shot.average = frame.average;
    shot.mean = frame.mean;
    shot.temperature = frame.settings.temperature;
    shot.complete = frame.complete;
    shot.saturated = frame.saturated;
    shot.flagged = frame.flagged;
    shot.settings = frame.settings;
    shot.time = frame.begun;
    m_taken.statistics.Add(frame);
    m_taken.shots.push_back(std::move(shot));
    if (onFrame)
        onFrame(m_taken.shots.back());
}

void FrameCollector::OnSeriesFinished(const SeriesFinished& event) {
    const int chips = std::clamp(event.chips, 0, static_cast<int>(event.frameAverages.size()));
    m_taken.seriesAverages.assign(event.frameAverages.begin(), event.frameAverages.begin() + chips);
    // The series' own: a capture a stop cut short is not in them.
    m_taken.statistics = event.statistics;
}

}  // namespace sorvain::python
