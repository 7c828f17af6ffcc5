#pragma once

#include <QObject>

#include "acquisition/FrameEvents.h"
#include "gui/ChipValues.h"

namespace sorvain {

// A frame listener on the session's thread that hands each finished chip frame to the window's
// plot as the value the frame source made, and each chip's spread when a series ends. The
// picture takes what it shows from the session's repaint, not from here.
class FrameFeed : public QObject, public FrameListener {
    Q_OBJECT
  public:
    explicit FrameFeed(QObject* parent);

    void OnFrameFinished(const ChipFrameValue& frame) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  signals:
    void frameFinished(const sorvain::ChipValues& chip);
    // The mean and sample SD of a chip's frame means over the series' complete frames, for a
    // chip with two or more of them.
    void seriesSpread(int chip, int frames, double mean, double sd);
};

}  // namespace sorvain
