/*
 * Paces a kinetic series from a plain loop: RunSeries starts the session's series, and
 * RunSeriesTicks calls back at times reckoned from one start, so that delays do not add up. Both
 * return only once the running check, asked before each wait, says the series is over.
 */
#include "frontend/SeriesTicks.h"

#include <thread>

#include "app/Session.h"
#include "frontend/Headless.h"

namespace sorvain {

void SystemSeriesClock::SleepUntil(TimePoint t) {
    std::this_thread::sleep_until(t);
}

void RunSeriesTicks(SeriesClock& clock, SeriesClock::TimePoint start,
                    std::chrono::milliseconds period, const std::function<bool()>& running,
                    const std::function<void()>& tick) {
    int64_t k = 1;
    while (running()) {
        const auto due = start + k * period;
        // With a 100 ms period, a tick 2 that ends at 530 ms leaves k at 3, due at 300; k jumps to
        // 5, one tick runs at once and the next is due at 600. A zero period never waits.
        if (clock.Now() < due) {
            clock.SleepUntil(due);
        } else if (period.count() > 0) {
            // Ticks that fell due meanwhile make one, run at once.
            k = std::max<int64_t>(k, (clock.Now() - start) / period);
        }
        tick();
        ++k;
    }
}

void RunSeries(Session& session, WaitedTimer& timer, std::optional<int32_t> count,
               std::optional<std::chrono::milliseconds> period, SeriesClock& clock,
               const std::function<bool()>& keepRunning) {
    // Taken before count is applied, as the last step puts the frame count back from it.
    const Settings saved = session.CurrentSettings();
    if (count)
        session.OnKineticPropertiesOk(saved.g_nKineticInterval, *count);
    const int32_t frames = session.CurrentSettings().g_nKineticMaxCount;
    const auto start = clock.Now();
    session.StartKinetic();
    // A count of one ends with the first frame, as a stop after it would.
    if (session.SeriesRunning() && (frames <= 1 || !keepRunning()))
        session.StopKinetic();
    RunSeriesTicks(
        clock, start, period.value_or(std::chrono::milliseconds(timer.periodMs)),
        [&] { return timer.running && session.SeriesRunning(); },
        [&] {
            if (keepRunning())
                session.KineticTick();
            // Asked again because a stop may come during the tick; it then takes effect now, not a
            // period later.
            if (!keepRunning() && session.SeriesRunning())
                session.StopKinetic();
        });
    // Only the count goes back; the interval is the one in force by now.
    session.OnKineticPropertiesOk(session.CurrentSettings().g_nKineticInterval,
                                  saved.g_nKineticMaxCount);
}

}  // namespace sorvain
