/*
 * Turns the acquisition's events into Qt signals that carry plain numbers. A series' begin and
 * finish set the flag under which the captures between them are numbered and the first is checked
 * against the interval.
 */
#include "gui/CaptureProgress.h"

#include "acquisition/FrameText.h"

namespace sorvain {

qint64 SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CaptureProgress::OnSeriesBegun(const SeriesBegun& event) {
    using namespace std::chrono;
    m_seriesRunning = true;
    m_intervalMs = event.intervalMs;
    m_frame = 0;
    emit seriesBegun(duration_cast<milliseconds>(event.time.monotonic.time_since_epoch()).count(),
                     event.intervalMs, event.maxCount);
}

void CaptureProgress::OnCaptureBegun(const CaptureBegun&) {
    using namespace std::chrono;
    m_captureStart = steady_clock::now();
    if (m_seriesRunning)
        ++m_frame;
    emit captureBegun(duration_cast<milliseconds>(m_captureStart.time_since_epoch()).count());
}

void CaptureProgress::OnChipRequested(const ChipRequested& event) {
    emit chipRequested(event.chip, event.chips, static_cast<int>(event.intTimeMs), m_frame);
}

void CaptureProgress::OnCaptureFinished(const CaptureFinished&) {
    using namespace std::chrono;
    const auto took = duration_cast<milliseconds>(steady_clock::now() - m_captureStart).count();
    // An interval of 500 ms and a first capture of 730 ms emit seriesOverrun(730, 500); a capture
    // of exactly 500 does not. Testing for frame 1 keeps it to one signal a series.
    if (m_seriesRunning && m_frame == 1 && took > m_intervalMs)
        emit seriesOverrun(static_cast<int>(took), m_intervalMs);
    emit captureFinished(static_cast<int>(took));
}

void CaptureProgress::OnSeriesFinished(const SeriesFinished& event) {
    // Cleared before the signal, so a slot called directly already sees the series as over.
    m_seriesRunning = false;
    emit seriesFinished(event.frames, SeriesHasAverages(event));
}

}  // namespace sorvain
