#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/ChipFrame.h"

namespace sorvain {

// Per chip and pixel, the mean and the sample standard deviation of the frames added.
class CsvSummary {
  public:
    void Clear();
    void Add(int chip, int width, const ChipFrame& frame);
    // Comment lines, the column header, then one line per chip and pixel.
    std::string Text(const std::vector<std::string>& comments) const;

  private:
    struct Chip {
        int frames = 0;
        int width = 0;
        // Welford's running mean and sum of squared deviations: exact enough for long series.
        std::array<double, kFrameColumns * kFrameColumns> mean{};
        std::array<double, kFrameColumns * kFrameColumns> m2{};
    };
    std::array<Chip, 4> m_chips;
};

}  // namespace sorvain
