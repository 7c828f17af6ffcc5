#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// A multi-versioned function is resolved when the program loads, which x86-64 ELF targets do.
#if defined(__x86_64__) && defined(__ELF__)
#define SORVAIN_TWIST_VARIANTS [[gnu::target_clones("avx2", "default")]]
#else
#define SORVAIN_TWIST_VARIANTS [[gnu::noinline]]
#endif

namespace sorvain {

// The 32-bit Mersenne Twister, the same sequence as std::mt19937 for the same seed. Each twist
// also tempers its 624 words in one pass, eight at a time, so that a draw is only a load: the
// noise loop of a capture draws over a million words a series.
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
        return m_tempered[m_next++];
    }

    // The next four words, as four draws give them, with one look at the end of the block.
    std::array<uint32_t, 4> NextFour() {
        if (m_next + 4 <= kSize) [[likely]] {
            std::array<uint32_t, 4> words;
            std::memcpy(words.data(), &m_tempered[m_next], sizeof words);
            m_next += 4;
            return words;
        }
        return {(*this)(), (*this)(), (*this)(), (*this)()};
    }

  private:
    static constexpr uint32_t kSize = 624;
    static constexpr uint32_t kShift = 397;
    static constexpr uint32_t kLanes = 8;

    static uint32_t Mixed(uint32_t upper, uint32_t lower, uint32_t far) {
        const uint32_t y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
        return far ^ (y >> 1) ^ (-(y & 1u) & 0x9908B0DFu);
    }

    static uint32_t Tempered(uint32_t y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        return y ^ (y >> 18);
    }

    // Word i depends on words i + 1 and i + 397 of the last state, or i - 227 of the new one:
    // never on one of the seven words beside it, so eight are made, and tempered, at once.
    void MixLanes(uint32_t i, uint32_t far) {
        std::array<uint32_t, kLanes + 1> next;
        std::array<uint32_t, kLanes> farWords;
        std::memcpy(next.data(), &m_state[i], sizeof next);
        std::memcpy(farWords.data(), &m_state[far], sizeof farWords);
        for (uint32_t k = 0; k < kLanes; ++k) {
            const uint32_t mixed = Mixed(next[k], next[k + 1], farWords[k]);
            m_state[i + k] = mixed;
            m_tempered[i + k] = Tempered(mixed);
        }
    }

    void MixOne(uint32_t i, uint32_t next, uint32_t far) {
        m_state[i] = Mixed(m_state[i], m_state[next], m_state[far]);
        m_tempered[i] = Tempered(m_state[i]);
    }

    // Made for the wider vector unit too where an x86-64 processor has one: the same words.
    // Never inlined, so the draw stays small.
    SORVAIN_TWIST_VARIANTS void Twist() {
        constexpr uint32_t kFirst = kSize - kShift;  // 227: those that read the last state
        uint32_t i = 0;
        for (; i + kLanes <= kFirst; i += kLanes)
            MixLanes(i, i + kShift);
        for (; i < kFirst; ++i)
            MixOne(i, i + 1, i + kShift);
        for (; i + kLanes <= kSize - 1; i += kLanes)
            MixLanes(i, i - kFirst);
        for (; i < kSize - 1; ++i)
            MixOne(i, i + 1, i - kFirst);
        MixOne(kSize - 1, 0, kShift - 1);
        m_next = 0;
    }

    std::array<uint32_t, kSize> m_state{};
    std::array<uint32_t, kSize> m_tempered{};
    uint32_t m_next = kSize;
};

}  // namespace sorvain
