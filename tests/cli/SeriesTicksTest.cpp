#include "frontend/SeriesTicks.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvain {
namespace {

using namespace std::chrono_literals;

struct FakeClock : SeriesClock {
    TimePoint now{};
    TimePoint Now() override { return now; }
    void SleepUntil(TimePoint t) override { now = std::max(now, t); }
};

// Start times of the ticks, in ms from the start, for captures of the given lengths.
std::vector<int64_t> TickStarts(std::chrono::milliseconds period,
                                std::vector<std::chrono::milliseconds> captures) {
    FakeClock clock;
    const auto start = clock.now;
    clock.now += captures[0];  // the first capture runs when the series starts
    std::vector<int64_t> starts;
    size_t n = 1;
    RunSeriesTicks(
        clock, start, period, [&] { return n < captures.size(); },
        [&] {
            starts.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(clock.now - start).count());
            clock.now += captures[n++];
        });
    return starts;
}

TEST(SeriesTicks, FramesStartAtMultiplesOfTheIntervalWhateverACaptureTakes) {
    // Captures shorter than the interval: frame k starts at k x interval.
    EXPECT_EQ(TickStarts(1000ms, {200ms, 200ms, 200ms, 999ms, 10ms}),
              (std::vector<int64_t>{1000, 2000, 3000, 4000}));
}

TEST(SeriesTicks, AnOverrunRunsTheDueTickAtOnceAndDropsTheMissedOnes) {
    // The second capture takes 2.5 intervals: the tick due at 2000 runs at 3500, the one due at
    // 3000 is dropped, and the series is back on its time base at 4000.
    EXPECT_EQ(TickStarts(1000ms, {100ms, 2500ms, 100ms, 100ms, 100ms}),
              (std::vector<int64_t>{1000, 3500, 4000, 5000}));
}

TEST(SeriesTicks, ZeroIntervalRunsBackToBack) {
    EXPECT_EQ(TickStarts(0ms, {5ms, 5ms, 5ms}), (std::vector<int64_t>{5, 10}));
}

}  // namespace
}  // namespace sorvain
