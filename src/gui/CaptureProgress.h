#pragma once

#include <atomic>
#include <chrono>

#include <QObject>

#include "acquisition/FrameEvents.h"

namespace sorvain {

// How far the running capture and series are, heard on the session's thread and handed to the
// window as values.
class CaptureProgress : public QObject, public FrameListener {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Safe from any thread.
    bool SeriesRunning() const { return m_seriesRunning; }

    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnChipRequested(const ChipRequested& event) override;
    void OnCaptureFinished(const CaptureFinished& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  signals:
    // frame counts the series' captures from 1; 0 outside a series.
    void chipRequested(int chip, int chips, int intTimeMs, int frame);
    // On the steady clock of SteadyMs.
    void captureBegun(qint64 startMs);
    void captureFinished(int tookMs);
    // The series' clock starts at its first capture; maxCount 0 has no end.
    void seriesBegun(qint64 startMs, int intervalMs, int maxCount);
    // Once, when the series' first capture took longer than its interval.
    void seriesOverrun(int captureMs, int intervalMs);
    // averaged: a complete frame was taken, so the series has averages.
    void seriesFinished(int frames, bool averaged);

  private:
    std::atomic<bool> m_seriesRunning{false};
    int m_intervalMs = 0;
    int m_frame = 0;
    std::chrono::steady_clock::time_point m_captureStart;
};

// The steady clock in milliseconds, as the window compares it with a series' start.
qint64 SteadyMs();

}  // namespace sorvain
