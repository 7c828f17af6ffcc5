#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace sorvain {

class Session;
class WaitedTimer;

// The monotonic clock the series runs on; tests give a fake one.
class SeriesClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~SeriesClock() = default;
    virtual TimePoint Now() = 0;
    virtual void SleepUntil(TimePoint t) = 0;
};

class SystemSeriesClock : public SeriesClock {
  public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void SleepUntil(TimePoint t) override;
};

// Runs tick at start + k x period (k = 1, 2, ...) while running() holds, as a periodic timer
// does: a tick that fell due during a long one runs at once after it, and the ticks missed
// meanwhile are dropped, not queued up.
void RunSeriesTicks(SeriesClock& clock, SeriesClock::TimePoint start,
                    std::chrono::milliseconds period, const std::function<bool()>& running,
                    const std::function<void()>& tick);

// Runs one kinetic series to its end as the front ends without a window do. count, when given,
// is in force for this series only; period defaults to the settings' interval. Once keepRunning
// says false, the series stops as the Stop button stops it, without a further frame.
void RunSeries(Session& session, WaitedTimer& timer, std::optional<int32_t> count,
               std::optional<std::chrono::milliseconds> period, SeriesClock& clock,
               const std::function<bool()>& keepRunning);

}  // namespace sorvain
