/*
 * Calls the given callback at each period of a precise timer, on the thread that timer lives in.
 */
#include "gui/WorkerTimer.h"

namespace sorvain {

WorkerTimer::WorkerTimer(std::function<void()> onTick) {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, std::move(onTick));
}

void WorkerTimer::StartKineticTimer(int periodMs) {
    m_timer.start(periodMs);
}

void WorkerTimer::StopKineticTimer() {
    m_timer.stop();
}

}  // namespace sorvain
