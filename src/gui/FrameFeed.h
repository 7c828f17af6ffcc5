#pragma once

#include <QObject>

#include "acquisition/FrameEvents.h"
#include "gui/ChipValues.h"

namespace sorvain {

// A frame listener on the session's thread that hands each finished chip frame, corrected and
// raw, to the window as a value.
class FrameFeed : public QObject, public FrameListener {
    Q_OBJECT
  public:
    explicit FrameFeed(QObject* parent);

    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnFrameBegun(const FrameBegun& event) override;
    void OnRow(const RowEvent& event) override;
    void OnFrameFinished(const FrameFinished& event) override;

  signals:
    void captureBegun();
    void frameFinished(const sorvain::ChipValues& chip);

  private:
    ChipValues m_building;
};

}  // namespace sorvain
