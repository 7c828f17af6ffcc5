#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sim/NoiseEngine.h"

namespace sorvain {

// log(r) for a normal r in (0, 1], within a relative 1e-10 of the true logarithm and exactly 0
// at 1, with no division and a short chain of operations. r = 2^e m with m in [1, 2); the top
// seven bits of m pick a step of width 1/128 and its centre c: its middle, but 1 for the first
// step and 2 for the last. log r = e log 2 + log c + log1p(t), t = (m - c) / c. m - c is exact
// (m and c lie within a factor of two), t is rounded twice, and |t| <= 1/128, so the five terms
// of log1p leave out less than |t|^5 / 6 < 5e-12 of it. Near r = 1, log r is small: there r
// lies in the last step below 1, where e = -1, c = 2 and t is exact, and -log 2 + log 2 is
// exactly 0, so only the series' own error is left. Elsewhere, where e = -1, |log r| >= 0.0039
// and the terms are below 0.7, so their few roundings of 2^-53 are below 1e-13 of it; where
// e <= -2, |log r| > log 2 and the terms are at most twice that.
struct LogStep {
    double centre;
    double inverse;
    double log;
};

inline constexpr double kLog2 = 0.6931471805599453;

inline std::array<LogStep, 128> MakeLogSteps() {
    std::array<LogStep, 128> steps{};
    for (int i = 0; i < 128; ++i) {
        const double centre = i == 0 ? 1.0 : i == 127 ? 2.0 : 1.0 + (i + 0.5) / 128;
        steps[i] = {centre, 1.0 / centre, i == 127 ? kLog2 : std::log(centre)};
    }
    return steps;
}

inline const std::array<LogStep, 128> kLogSteps = MakeLogSteps();

inline double QuickLog(double r) {
    const auto bits = std::bit_cast<uint64_t>(r);
    const auto e = static_cast<double>(static_cast<int64_t>(bits >> 52) - 1023);
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const LogStep& step = kLogSteps[(bits >> 45) & 127];
    const double t = (m - step.centre) * step.inverse;
    // t - t^2/2 + t^3/3 - t^4/4 + t^5/5, in two halves worked out side by side.
    const double t2 = t * t;
    const double near = -0.5 + t * (1.0 / 3);
    const double far = -0.25 + t * 0.2;
    const double series = t + t2 * (near + t2 * far);
    return e * kLog2 + step.log + series;
}

// One capture's noise, two deviates at a time: those of std::normal_distribution<double>(0, 1.5)
// over the instrument's engine, as libstdc++ makes them (the polar method over 53-bit canonical
// draws of two engine words each), rounded half away from zero as std::lround does. Worked out
// here, in the same operations and order, so that the calls inline and every recorded reply
// stays; only the logarithm is quicker, and exact where it could matter.
class CaptureNoise {
  public:
    explicit CaptureNoise(NoiseEngine& engine) : m_engine(engine) {}

    using Doubles = double __attribute__((vector_size(16)));
    using Words = uint64_t __attribute__((vector_size(16)));

    // 2 u - 1 of the canonical draw u of words 0 and 1, and of words 2 and 3, side by side in
    // one vector register. u is the sum of low + 2^32 high over 2^64, 1 less one unit where the
    // sum rounds up to 2^64, the one case that makes 2 u - 1 come to 1. Both scalings by powers
    // of two are exact, so one does; and a word w is made a double exactly as the bits of
    // 2^52 + w less 2^52.
    static Doubles SignedPair(const std::array<uint32_t, 4>& words) {
        static_assert(std::endian::native == std::endian::little, "each word pair fills a lane");
        Words packed;
        std::memcpy(&packed, words.data(), sizeof packed);
        constexpr uint64_t kTwoTo52 = 0x4330000000000000ull;
        const Words lowBits = (packed & 0xFFFFFFFFull) | kTwoTo52;
        const Words highBits = (packed >> 32) | kTwoTo52;
        Doubles low;
        Doubles high;
        std::memcpy(&low, &lowBits, sizeof low);
        std::memcpy(&high, &highBits, sizeof high);
        const Doubles sum = (low - 0x1p52) + (high - 0x1p52) * 0x1p32;
        const Doubles signedDraw = sum * 0x1p-63 - 1.0;
        return signedDraw == 1.0 ? Doubles{} + (1.0 - 0x1p-52) : signedDraw;
    }

    // The next two deviates, in the order the distribution gives them.
    std::array<int32_t, 2> NextPair() {
        double x = 0.0;
        double y = 0.0;
        double r2 = 0.0;
        do {
            const Doubles xy = SignedPair(m_engine.NextFour());
            x = xy[0];
            y = xy[1];
            r2 = x * x + y * y;
        } while (r2 > 1.0 || r2 == 0.0);
        return RoundedPair(x, y, r2);
    }

    // round(1.5 y sqrt(-2 log(r2) / r2)) and the same of x, as with std::log.
    //
    // Why the quick logarithm gives the same integers: its relative error is below 1e-10 and
    // std::log's below 2^-52, so they differ by a relative eps < 1.1e-10. The multiplier, a
    // division and a square root later, differs by a relative eps / 2 + 4 * 2^-53 at most, and a
    // deviate, two roundings later, by a relative 1e-10 at most. A deviate's size is below 19:
    // |y| sqrt(-2 log(r2) / r2) <= sqrt(-2 log(r2)) and r2 >= 2^-106, the least non-zero square
    // of a canonical draw less 1/2. So the two deviates lie within 1.9e-9 of each other, and
    // round to different integers only when a half-integer lies between them: when the quick one
    // is within 1e-7 of a half-integer, both are worked out again with std::log.
    static std::array<int32_t, 2> RoundedPair(double x, double y, double r2) {
        const double mult = std::sqrt(-2 * QuickLog(r2) / r2);
        // The library adds 0.0, the mean; that only turns -0.0 into 0.0, which round alike.
        std::array<int32_t, 2> pair;
        if (!RoundedAwayFromHalf(y * mult * 1.5, pair[0]) ||
            !RoundedAwayFromHalf(x * mult * 1.5, pair[1])) [[unlikely]] {
            return ExactPair(x, y, r2);
        }
        return pair;
    }

    static std::array<int32_t, 2> ExactPair(double x, double y, double r2) {
        const double mult = std::sqrt(-2 * std::log(r2) / r2);
        return {RoundHalfAway(y * mult * 1.5 + 0.0), RoundHalfAway(x * mult * 1.5 + 0.0)};
    }

  private:
    // A deviate is a few tens at most, so the truncation and the remainder are exact.
    static int32_t RoundHalfAway(double v) {
        const auto whole = static_cast<int32_t>(v);
        const double rest = v - static_cast<double>(whole);
        return whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
    }

    // v rounded half away from zero as v plus half its sign, truncated; false, where v lies
    // within 1e-7 of a half-integer: the sum, rounded, may then have reached the integer.
    static bool RoundedAwayFromHalf(double v, int32_t& rounded) {
        const double shifted = v + std::copysign(0.5, v);
        rounded = static_cast<int32_t>(shifted);
        const double rest = shifted - static_cast<double>(rounded);
        return std::fabs(std::fabs(rest) - 0.5) < 0.5 - 1e-7;
    }

    NoiseEngine& m_engine;
};

}  // namespace sorvain
