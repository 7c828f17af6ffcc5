#include "gui/FrameFeed.h"

namespace sorvain {

FrameFeed::FrameFeed(QObject* parent) : QObject(parent) {
    qRegisterMetaType<ChipValues>();
}

void FrameFeed::OnCaptureBegun(const CaptureBegun&) {
    emit captureBegun();
}

void FrameFeed::OnFrameFinished(const ChipFrameValue& frame) {
    ChipValues chip;
    static_cast<ChipFrameValue&>(chip) = frame;
    emit frameFinished(chip);
}

void FrameFeed::OnSeriesFinished(const SeriesFinished& event) {
    for (int j = 0; j < event.chips; ++j) {
        // A chip without a complete frame has no average to show.
        if (event.statistics.Frames(j + 1) == 0)
            continue;
        ChipValues chip;
        chip.chip = j + 1;
        chip.width = chip.rows = event.width;
        chip.complete = true;
        chip.seriesAverage = true;
        chip.settings.chipsInstalled = event.chips;
        for (int r = 0; r < event.width; ++r)
            for (int k = 0; k < event.width; ++k)
                chip.values[r][k] = event.averages[j][r][k];
        chip.average = event.frameAverages[j];
        emit seriesAverage(chip);
        const SeriesStatistics::Chip& stats = event.statistics.Of(j + 1);
        if (const auto sd = SeriesStatistics::SampleSd(stats.frameMeans, stats.frames))
            emit seriesSpread(j + 1, stats.frames, stats.frameMeans.mean, *sd);
    }
}

}  // namespace sorvain
