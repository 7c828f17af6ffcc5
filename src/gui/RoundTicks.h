#pragma once

#include <algorithm>
#include <cmath>

#include <QValueAxis>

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

// The axis covers low..high with its ends and ticks on whole round steps, no wider than that.
inline void SetRoundRange(QValueAxis& axis, double low, double high) {
    const double step = RoundStep(high - low);
    const double from = std::floor(low / step) * step;
    const double to = std::max(from + step, std::ceil(high / step) * step);
    axis.setTickType(QValueAxis::TicksFixed);
    axis.setRange(from, to);
    axis.setTickCount(static_cast<int>(std::lround((to - from) / step)) + 1);
}

}  // namespace sorvain
