#pragma once

#include <array>
#include <cstdint>

namespace sorvain {

// The 32-bit Mersenne Twister, the same sequence as std::mt19937 for the same seed, with its
// draw small enough to inline into the noise loop of a capture.
class NoiseEngine {
  public:
    using result_type = uint32_t;

    explicit NoiseEngine(uint32_t seed) {
        m_state[0] = seed;
        for (uint32_t i = 1; i < kSize; ++i) {
            const uint32_t previous = m_state[i - 1];
            m_state[i] = 1812433253u * (previous ^ (previous >> 30)) + i;
        }
    }

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return 0xFFFFFFFFu; }

    result_type operator()() {
        if (m_next == kSize) [[unlikely]] {
            Twist();
        }
        uint32_t y = m_state[m_next++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        return y ^ (y >> 18);
    }

  private:
    static constexpr uint32_t kSize = 624;
    static constexpr uint32_t kShift = 397;

    static uint32_t Mixed(uint32_t upper, uint32_t lower, uint32_t far) {
        const uint32_t y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
        return far ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908B0DFu : 0u);
    }

    [[gnu::noinline]] void Twist() {
        uint32_t i = 0;
        for (; i < kSize - kShift; ++i)
            m_state[i] = Mixed(m_state[i], m_state[i + 1], m_state[i + kShift]);
        for (; i < kSize - 1; ++i)
            m_state[i] = Mixed(m_state[i], m_state[i + 1], m_state[i + kShift - kSize]);
        m_state[kSize - 1] = Mixed(m_state[kSize - 1], m_state[0], m_state[kShift - 1]);
        m_next = 0;
    }

    std::array<uint32_t, kSize> m_state{};
    uint32_t m_next = kSize;
};

}  // namespace sorvain
