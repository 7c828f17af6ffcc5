#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "acquisition/ChipFrameValue.h"

namespace sorvain {

// Count, exact mean and sample standard deviation (n-1) of complete frames, per chip, per pixel
// and of the frame means: the one place every output and front end takes them from. Frames of
// another size than a chip's earlier ones start that chip over: their pixels are other pixels.
class SeriesStatistics {
  public:
    // An incomplete frame is ignored.
    void Add(const ChipFrameValue& frame);
    // Takes back a frame that was added, for a capture that a stop cut short.
    void Remove(const ChipFrameValue& frame);
    void Clear() { m_chips = {}; }

    struct Moments {
        double mean = 0.0;
        double m2 = 0.0;  // sum of squared deviations from the mean
    };
    struct Chip {
        int width = 0;
        int frames = 0;
        std::vector<Moments> pixels;  // width * width, row by row
        Moments frameMeans;
    };

    const Chip& Of(int chip) const { return m_chips[static_cast<size_t>(chip - 1)]; }
    int Frames(int chip) const { return Of(chip).frames; }
    // Nothing for fewer than two frames: one frame has no spread to estimate.
    static std::optional<double> SampleSd(const Moments& m, int frames);

  private:
    std::array<Chip, 4> m_chips{};
};

}  // namespace sorvain
