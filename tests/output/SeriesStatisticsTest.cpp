/*
 * Feeds made-up frames to the running statistics of a series and compares mean and sample standard
 * deviation with values worked out by hand. It also checks that incomplete frames don't count and
 * that Remove takes an added frame out again.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "acquisition/SeriesStatistics.h"

namespace sorvain {
namespace {

// Each row is one higher than the row before, so the mean of the rows 0 to 11 is value + 5.5. An
// incomplete frame gets no mean.
ChipFrameValue Frame(int chip, int32_t value, bool complete = true) {
    ChipFrameValue f;
    f.chip = chip;
    f.width = 12;
    f.complete = complete;
    for (auto& row : f.values)
        row.fill(0);
    for (int r = 0; r < 12; ++r)
        for (int k = 0; k < 12; ++k)
            f.values[r][k] = value + r;
    if (complete)
        f.mean = value + 5.5;
    return f;
}

TEST(SeriesStatistics, SampleSdOfCompleteFramesAndRemovalUndoesAnAdd) {
    SeriesStatistics s;
    const std::vector<int32_t> values{1000, 1003, 1010, 997};
    for (int32_t v : values)
        s.Add(Frame(2, v));
    s.Add(Frame(2, 50000, false));  // incomplete: no part of any statistic
    const SeriesStatistics::Chip& c = s.Of(2);
    ASSERT_EQ(c.frames, 4);
    // Mean 1002.5, squares of deviations 6.25 + 0.25 + 56.25 + 30.25.
    EXPECT_DOUBLE_EQ(c.pixels[0].mean, 1002.5);
    EXPECT_NEAR(*SeriesStatistics::SampleSd(c.pixels[0], c.frames), std::sqrt(93.0 / 3), 1e-12);
    EXPECT_NEAR(*SeriesStatistics::SampleSd(c.frameMeans, c.frames), std::sqrt(93.0 / 3), 1e-12);
    EXPECT_EQ(s.Frames(1), 0);

    s.Add(Frame(2, 2000));
    s.Remove(Frame(2, 2000));
    EXPECT_EQ(s.Of(2).frames, 4);
    // Index 12 is row 1, column 0, one above pixel 0's mean of 1002.5. The tolerance allows for
    // the rounding that adding and removing leave behind.
    EXPECT_NEAR(s.Of(2).pixels[12].mean, 1003.5, 1e-9);
    EXPECT_NEAR(*SeriesStatistics::SampleSd(s.Of(2).pixels[0], 4), std::sqrt(93.0 / 3), 1e-9);
    // One frame has no spread to estimate.
    SeriesStatistics one;
    one.Add(Frame(1, 7));
    EXPECT_FALSE(SeriesStatistics::SampleSd(one.Of(1).pixels[0], 1));
}

}  // namespace
}  // namespace sorvain
