/*
 * Passes finished chip frames and end-of-series spreads on as Qt signals. The constructor
 * registers ChipValues as a metatype, which lets the signal be queued from the session's thread to
 * a receiver on another.
 */
#include "gui/FrameFeed.h"

namespace sorvain {

FrameFeed::FrameFeed(QObject* parent) : QObject(parent) {
    qRegisterMetaType<ChipValues>();
}

void FrameFeed::OnFrameFinished(const ChipFrameValue& frame) {
    ChipValues chip;
    static_cast<ChipFrameValue&>(chip) = frame;
    emit frameFinished(chip);
}

void FrameFeed::OnSeriesFinished(const SeriesFinished& event) {
    for (int chip = 1; chip <= event.chips; ++chip) {
        const SeriesStatistics::Chip& stats = event.statistics.Of(chip);
        if (const auto sd = SeriesStatistics::SampleSd(stats.frameMeans, stats.frames))
            emit seriesSpread(chip, stats.frames, stats.frameMeans.mean, *sd);
    }
}

}  // namespace sorvain
