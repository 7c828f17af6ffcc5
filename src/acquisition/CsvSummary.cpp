/*
 * Keeps running statistics for each chip and pixel, so no frame has to be stored. Add folds a
 * frame into the chip's means and squared deviations, and Text can be called at any point to print
 * them without changing them. Clear starts all chips over.
 */
#include "acquisition/CsvSummary.h"

#include <cmath>
#include <cstdio>

namespace sorvain {

void CsvSummary::Clear() {
    m_chips = {};
}

void CsvSummary::Add(int chip, int width, const ChipFrame& frame) {
    if (chip < 1 || chip > 4)
        return;
    Chip& c = m_chips[chip - 1];
    // A frame of another size starts the chip over: its pixels are other pixels.
    if (c.width != width)
        c = Chip{0, width, {}, {}};
    ++c.frames;
    for (int r = 0; r < width; ++r) {
        for (int k = 0; k < width; ++k) {
            const size_t i = static_cast<size_t>(r * width + k);
            const double x = frame[r][k];
            const double delta = x - c.mean[i];
            c.mean[i] += delta / c.frames;
            // Needs the old delta and the new mean, so the order matters: 10 then 14 gives delta
            // 4, mean 12 and m2 4 * 2 = 8, hence an sd of 2.8284.
            c.m2[i] += delta * (x - c.mean[i]);
        }
    }
}

std::string CsvSummary::Text(const std::vector<std::string>& comments) const {
    std::string out;
    for (const std::string& line : comments)
        out += "# " + line + "\n";
    out += "chip,row,col,frames,mean,sd\n";
    char line[128];
    for (int j = 0; j < 4; ++j) {
        const Chip& c = m_chips[j];
        // A chip without frames gets no lines at all.
        for (int i = 0; c.frames > 0 && i < c.width * c.width; ++i) {
            const auto n = static_cast<size_t>(i);
            // One frame has no spread to estimate: the field stays empty.
            const double sd = c.frames > 1 ? std::sqrt(c.m2[n] / (c.frames - 1)) : NAN;
            int len = std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.4f,", j + 1, i / c.width,
                                    i % c.width, c.frames, c.mean[n]);
            if (!std::isnan(sd))
                len +=
                    std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "%.4f", sd);
            out.append(line, static_cast<size_t>(len));
            out += '\n';
        }
    }
    return out;
}

}  // namespace sorvain
