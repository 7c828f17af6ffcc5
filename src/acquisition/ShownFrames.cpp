/*
 * Collects the frames of a running capture apart from the shown ones, so the picture changes only
 * when a capture or series ends. OnFrameFinished fills m_taking, OnCaptureFinished puts it in
 * m_shown if every chip answered, and OnSeriesFinished replaces the entries of m_shown with
 * averages built from the event and its statistics.
 */
#include "acquisition/ShownFrames.h"

#include <algorithm>

namespace sorvain {

void ShownFrames::OnCaptureBegun(const CaptureBegun&) {
    m_taking = {};
}

void ShownFrames::OnFrameFinished(const ChipFrameValue& frame) {
    if (frame.chip < 1 || frame.chip > 4)
        return;
    const auto j = static_cast<size_t>(frame.chip - 1);
    m_taking[j] = ShownChip{frame};
    // Kept outside m_taking, which is emptied at the end of each capture, because the series
    // average needs the settings later.
    m_seriesSettings[j] = frame.settings;
}

void ShownFrames::OnCaptureFinished(const CaptureFinished& event) {
    m_shown = event.allChipsAnswered ? m_taking : ShownChips{};
    m_last = m_shown;
    m_taking = {};
}

void ShownFrames::OnSeriesBegun(const SeriesBegun&) {
    m_seriesSettings = {};
}

void ShownFrames::OnSeriesFinished(const SeriesFinished& event) {
    for (int j = 0; j < std::min(event.chips, 4); ++j) {
        const SeriesStatistics::Chip& stats = event.statistics.Of(j + 1);
        std::optional<ShownChip>& shown = m_shown[static_cast<size_t>(j)];
        if (stats.frames == 0) {
            // Only the shown entry goes; m_series keeps the average of an earlier series.
            shown.reset();
            continue;
        }
        ShownChip average;
        ChipFrameValue& frame = average.frame;
        frame.chip = j + 1;
        frame.width = frame.rows = event.width;
        frame.complete = true;
        if (const auto& settings = m_seriesSettings[static_cast<size_t>(j)])
            frame.settings = *settings;
        frame.average = event.frameAverages[static_cast<size_t>(j)];
        frame.mean = stats.frameMeans.mean;
        int64_t sum = 0;
        for (int r = 0; r < event.width; ++r)
            for (int k = 0; k < event.width; ++k) {
                frame.values[r][k] = event.averages[static_cast<size_t>(j)][r][k];
                sum += frame.values[r][k];
                // stats.pixels holds stats.width * stats.width entries, so an index made with
                // another width would reach the wrong pixel or run past the end.
                if (stats.width == event.width)
                    average.means[r][k] =
                        stats.pixels[static_cast<size_t>(r * event.width + k)].mean;
            }
        frame.sum = sum;
        average.averagedFrames = stats.frames;
        shown = average;
        // A frame size changed after the series' last frame leaves no exact mean of this size.
        if (stats.width == event.width)
            m_series[static_cast<size_t>(j)] = average;
        else
            m_series[static_cast<size_t>(j)].reset();
    }
}

}  // namespace sorvain
