#pragma once

#include <QObject>

#include "acquisition/FrameEvents.h"
#include "gui/ChipValues.h"

namespace sorvain {

// A frame listener on the session's thread that hands each finished chip frame to the window as
// the value the frame assembly made, and each chip's averages and spread when a series ends.
class FrameFeed : public QObject, public FrameListener {
    Q_OBJECT
  public:
    explicit FrameFeed(QObject* parent);

    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  signals:
    void captureBegun();
    void frameFinished(const sorvain::ChipValues& chip);
    // What the picture shows after a series: the chips' per-pixel averages.
    void seriesAverage(const sorvain::ChipValues& chip);
    // The mean and sample SD of a chip's frame means over the series' complete frames, for a
    // chip with two or more of them.
    void seriesSpread(int chip, int frames, double mean, double sd);
};

}  // namespace sorvain
