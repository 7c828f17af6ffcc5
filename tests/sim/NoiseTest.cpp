#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/CaptureNoise.h"
#include "sim/NoiseEngine.h"

namespace sorvain {
namespace {

// Single draws and blocks of four, so that blocks straddle the end of a twist at every offset.
TEST(NoiseEngine, GivesTheSequenceOfTheStandardMersenneTwister) {
    for (const uint32_t seed : {1u, 5489u, 4294967295u}) {
        NoiseEngine engine(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 20000; ++i) {
            if (i % 7 == 3) {
                for (const uint32_t word : engine.NextFour())
                    ASSERT_EQ(word, reference()) << seed << " " << i;
            } else {
                ASSERT_EQ(engine(), reference()) << seed << " " << i;
            }
        }
    }
}

// The quick logarithm against std::log over every binade a polar draw can reach and across the
// point where the mantissa is halved.
TEST(CaptureNoise, QuickLogIsWithinItsBound) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(0.5, 1.0);
    double worst = 0.0;
    const auto check = [&](double r) {
        const double exact = std::log(r);
        const double quick = QuickLog(r);
        if (exact == 0.0) {
            EXPECT_EQ(quick, 0.0);
            return;
        }
        worst = std::max(worst, std::fabs(quick - exact) / std::fabs(exact));
    };
    for (int e = 0; e >= -106; --e) {
        for (int i = 0; i < 20000; ++i)
            check(std::ldexp(unit(random), e));
        check(std::ldexp(1.0, e));
        for (double m = 0.7071067811865475 - 1e-12; m < 0.7071067811865477;
             m = std::nextafter(m, 1.0))
            check(std::ldexp(m, e));
    }
    check(1.0);
    check(std::nextafter(1.0, 0.0));
    EXPECT_LT(worst, 1e-10);
}

// Words that a URBG hands the library's canonical draw, low word first.
struct GivenWords {
    using result_type = uint32_t;
    static constexpr uint32_t min() { return 0; }
    static constexpr uint32_t max() { return 0xFFFFFFFFu; }
    uint32_t operator()() { return words[next++]; }
    std::array<uint32_t, 4> words;
    size_t next = 0;
};

// Both lanes against 2 u - 1 of the library's canonical draws, also where the sum of a pair
// rounds up to 2^64 and the draw is clamped below 1, and at the edges of that rounding.
TEST(CaptureNoise, SignedDrawsAreThoseOfTheStandardCanonicalDraw) {
    std::mt19937 random(11);
    std::vector<std::array<uint32_t, 4>> cases = {
        {0, 0, 0, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFBFFu, 0xFFFFFFFFu, 0xFFFFFC00u, 0xFFFFFFFFu},
        {0x3FFu, 0xFFFFFFFFu, 0x400u, 0x7FFFFFFFu},
        {0, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu},
        {1, 0, 0x801u, 0x80000000u},
    };
    const auto word = [&random] { return static_cast<uint32_t>(random()); };
    for (int i = 0; i < 100000; ++i)
        cases.push_back({word(), word(), word(), word()});
    for (const auto& words : cases) {
        GivenWords given{words};
        const double x = 2.0 * std::generate_canonical<double, 53>(given) - 1.0;
        const double y = 2.0 * std::generate_canonical<double, 53>(given) - 1.0;
        const CaptureNoise::Doubles got = CaptureNoise::SignedPair(words);
        ASSERT_EQ(got[0], x) << std::hex << words[0] << " " << words[1];
        ASSERT_EQ(got[1], y) << std::hex << words[2] << " " << words[3];
    }
}

// Where the quick and the exact multiplier differ, deviates next to a half-integer can lie on
// either side of it: those pairs must come out as with std::log. Every y from a little below to
// a little above each half, for squares whose quick logarithm is not std::log's.
TEST(CaptureNoise, DeviatesNextToAHalfComeOutAsWithTheExactLogarithm) {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> square(1e-6, 1.0);
    int straddled = 0;
    for (int found = 0; found < 40;) {
        const double r2 = square(random);
        if (QuickLog(r2) == std::log(r2))
            continue;
        ++found;
        const double exactMult = std::sqrt(-2 * std::log(r2) / r2);
        const double quickMult = std::sqrt(-2 * QuickLog(r2) / r2);
        for (const double half : {0.5, -1.5, 2.5, 7.5}) {
            double y = half / (exactMult * 1.5);
            for (int i = 0; i < 64; ++i)
                y = std::nextafter(y, 0.0);
            for (int i = 0; i < 128; ++i, y = std::nextafter(y, 10.0)) {
                const auto exact = CaptureNoise::ExactPair(0.25, y, r2);
                ASSERT_EQ(CaptureNoise::RoundedPair(0.25, y, r2), exact) << r2 << " " << y;
                straddled += std::lround(y * quickMult * 1.5) != exact[0];
            }
        }
    }
    // The quick multiplier alone would have rounded some of them the other way.
    EXPECT_GT(straddled, 0);
}

// Four million deviates: the same integers as the library's normal distribution rounded by
// std::lround, from engines started at either parity of a block of four.
TEST(CaptureNoise, MatchesTheStandardNormalDistributionOverMillionsOfDraws) {
    for (const auto& [seed, offset] : {std::pair{7u, 0}, std::pair{4242u, 1}}) {
        NoiseEngine engine(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < offset; ++i) {
            engine();
            reference();
        }
        std::normal_distribution<double> normal(0.0, 1.5);
        CaptureNoise noise(engine);
        for (int i = 0; i < 1'000'000; ++i) {
            const std::array<int32_t, 2> pair = noise.NextPair();
            const auto first = static_cast<int32_t>(std::lround(normal(reference)));
            const auto second = static_cast<int32_t>(std::lround(normal(reference)));
            ASSERT_EQ(pair[0], first) << seed << " " << i;
            ASSERT_EQ(pair[1], second) << seed << " " << i;
        }
        EXPECT_EQ(engine(), reference());
    }
}

}  // namespace
}  // namespace sorvain
