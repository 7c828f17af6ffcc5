#pragma once

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorvain {

// A tick step of 1, 2 or 5 times a power of ten that gives about five ticks over span.
inline double RoundStep(double span) {
    const double raw = span / 5;
    if (!(raw > 0) || !std::isfinite(raw))
        return 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double mantissa = raw / magnitude;
    return (mantissa < 1.5 ? 1 : mantissa < 3.5 ? 2 : mantissa < 7.5 ? 5 : 10) * magnitude;
}

// The ends of an axis that covers low..high on whole round steps of RoundStep(high - low), no
// wider than that.
inline std::pair<double, double> RoundRange(double low, double high) {
    const double step = RoundStep(high - low);
    const double from = std::floor(low / step) * step;
    return {from, std::max(from + step, std::ceil(high / step) * step)};
}

}  // namespace sorvain
