#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace sorvain {

// The 32-bit Mersenne Twister, the same sequence as std::mt19937 for the same seed. Each twist
// also tempers its 624 words in one pass, four at a time, so that a draw is only a load: the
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
    using Lanes = uint32_t __attribute__((vector_size(16)));

    template <typename T>
    static T Mixed(T upper, T lower, T far) {
        const T y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
        return far ^ (y >> 1) ^ (-(y & 1u) & 0x9908B0DFu);
    }

    template <typename T>
    static T Tempered(T y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        return y ^ (y >> 18);
    }

    Lanes Load(uint32_t i) const {
        Lanes v;
        std::memcpy(&v, &m_state[i], sizeof v);
        return v;
    }

    // Word i depends on words i + 1 and i + 397 of the last state, or i - 227 of the new one:
    // never on one of the three words beside it, so four are made, and tempered, at once.
    void MixFour(uint32_t i, uint32_t far) {
        const Lanes mixed = Mixed(Load(i), Load(i + 1), Load(far));
        std::memcpy(&m_state[i], &mixed, sizeof mixed);
        const Lanes out = Tempered(mixed);
        std::memcpy(&m_tempered[i], &out, sizeof out);
    }

    void MixOne(uint32_t i, uint32_t next, uint32_t far) {
        m_state[i] = Mixed(m_state[i], m_state[next], m_state[far]);
        m_tempered[i] = Tempered(m_state[i]);
    }

    [[gnu::noinline]] void Twist() {
        constexpr uint32_t kFirst = kSize - kShift;  // 227: those that read the last state
        uint32_t i = 0;
        for (; i + 4 <= kFirst; i += 4)
            MixFour(i, i + kShift);
        for (; i < kFirst; ++i)
            MixOne(i, i + 1, i + kShift);
        for (; i + 4 <= kSize - 1; i += 4)
            MixFour(i, i - kFirst);
        MixOne(kSize - 1, 0, kShift - 1);
        m_next = 0;
    }

    std::array<uint32_t, kSize> m_state{};
    std::array<uint32_t, kSize> m_tempered{};
    uint32_t m_next = kSize;
};

}  // namespace sorvain
