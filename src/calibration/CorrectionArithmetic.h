#pragma once

// Steps the pixel correction and its per-hb terms compute alike, so both round the same way.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace sorvain::correction {

// Toward zero, saturating where int32 ends (absurd trim values must not be undefined).
[[gnu::always_inline]] inline int32_t Trunc(double x) {
    if (x >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (x <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return std::isnan(x) ? 0 : static_cast<int32_t>(x);
}

// Whether a plain conversion of x toward zero gives what Trunc gives.
inline bool TruncatesPlainly(double x) {
    return x > -2147483648.0 && x < 2147483647.0;
}

// Weight of the gain term: hb itself up to 128, half the rise above it.
[[gnu::always_inline]] inline int32_t GainWeight(int32_t hb) {
    const int32_t above = std::max(hb - 128, 0);
    return hb - above + above / 2;
}

// 1 - hb / 400 of the classic form, as the division gives it.
inline constexpr auto kClassicTaper = [] {
    std::array<double, 256> table{};
    for (int hb = 0; hb < 256; ++hb) {
        table[hb] = 1 - hb / 400.0;
    }
    return table;
}();

}  // namespace sorvain::correction
