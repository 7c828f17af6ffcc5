#pragma once

#include <functional>

#include <QTimer>

#include "acquisition/ImageSink.h"

namespace sorvain {

// The kinetic series' timer, living in the worker thread: a tick is one more queued event
// there, so it waits behind a capture that is still running.
class WorkerTimer : public KineticTimer {
  public:
    explicit WorkerTimer(std::function<void()> onTick);

    void StartKineticTimer(int periodMs) override;
    void StopKineticTimer() override;

  private:
    QTimer m_timer;
};

}  // namespace sorvain
