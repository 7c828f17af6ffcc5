/*
 * Aims ticks at multiples of a period counted from one start time, so that delays don't add up.
 */
#include "cli/SeriesTicks.h"

#include <thread>

namespace sorvain::cli {

void SystemSeriesClock::SleepUntil(TimePoint t) {
    std::this_thread::sleep_until(t);
}

void RunSeriesTicks(SeriesClock& clock, SeriesClock::TimePoint start,
                    std::chrono::milliseconds period, const std::function<bool()>& running,
                    const std::function<void()>& tick) {
    int64_t k = 1;
    while (running()) {
        // With a period of 100 ms and 350 ms gone at k = 1, k becomes 3: one tick runs now and the
        // next is due at 400 ms. A period of 0 must not reach the division.
        const auto due = start + k * period;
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

}  // namespace sorvain::cli
