#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "frontend/SeriesTicks.h"

namespace sorvain::cli {

// Ctrl+C, `timeout` and a closed terminal end a run the way the window's Stop does: the first
// SIGINT, SIGTERM or SIGHUP calls stop (from a thread of its own, never inside the handler) and
// wakes a series waiting for its next tick; a second one ends the program at once, as the
// signal would have, leaving the partial files as they are.
class SignalStop : public SeriesClock {
  public:
    explicit SignalStop(std::function<void()> stop);
    ~SignalStop() override;
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    bool Interrupted() const;

    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    // Returns early once a signal came.
    void SleepUntil(TimePoint t) override;

  private:
    void Watch();

    std::function<void()> m_stop;
    int m_pipe[2] = {-1, -1};
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_signalled = false;
    std::thread m_watcher;
};

}  // namespace sorvain::cli
