#include "sim/SimChipTrim.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "calibration/PixelCorrection.h"

namespace sorvain {

namespace {

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class SimRandom {
  public:
    explicit SimRandom(uint64_t seed) : m_state(seed) {}

    int Between(int lo, int hi) {
        const uint64_t span = static_cast<uint64_t>(hi - lo + 1);
        return lo + static_cast<int>(Next() % span);
    }

  private:
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t m_state;
};

class ImageWriter {
  public:
    explicit ImageWriter(SimEepromImage& image) : m_image(image) {}

    void Byte(int value) { m_image[m_at++] = static_cast<uint8_t>(value); }

    void Signed16(int value) {
        Byte((value >> 8) & 0xFF);
        Byte(value & 0xFF);
    }

  private:
    SimEepromImage& m_image;
    size_t m_at = 0;
};

constexpr int kChip = 1;  // the encoder's store holds its one chip as chip 1

}  // namespace

SimEepromImage MakeSimEepromImage(uint32_t seed, int chipIndex) {
    SimRandom random((uint64_t{seed} << 8) ^ static_cast<uint64_t>(chipIndex + 1));
    SimEepromImage image{};
    ImageWriter out(image);

    const int number = random.Between(1000, 9999);
    out.Byte(number & 0xFF);  // the chip number is the image's one little-endian value
    out.Byte(number >> 8);
    out.Byte('A' + chipIndex);

    // Small slopes (s * hb / 32767 stays within a few counts), offsets of a few counts (o / 128)
    // and a gain term of a few hundred: fine readings change by 1..1.3 counts per step.
    for (int row = 0; row < kTrimColumns; ++row) {
        out.Signed16(random.Between(-400, 400));  // k0
        out.Signed16(random.Between(-640, 640));  // k1
        out.Signed16(random.Between(-400, 400));  // k2
        out.Signed16(random.Between(-640, 640));  // k3
        out.Signed16(random.Between(250, 450));   // k4
        out.Signed16(random.Between(-60, 60));    // k5
    }
    const int darkLg = 100 + random.Between(-4, 4);
    const int darkHg = 100 + random.Between(-4, 4);
    for (int col = 0; col < kTrimColumns; ++col) {
        out.Signed16(darkLg + random.Between(-6, 6));
        out.Signed16(darkHg + random.Between(-6, 6));
    }
    out.Byte(0x88 + random.Between(-2, 2));  // Rampgen
    out.Byte(0x0F);                          // Range
    out.Byte(8 + random.Between(-1, 1));     // V20, low gain
    out.Byte(10 + random.Between(-1, 1));    // V20, high gain
    out.Byte(8 + random.Between(-1, 1));     // V15
    out.Signed16(128);                       // temperature slope 1.0, times 128
    out.Signed16(0);                         // temperature offset
    return image;
}

TrimChip DecodeSimTrim(const EepromBlocks& blocks) {
    CTrimStore store;
    store.StoreEepromBlocks(0, blocks);
    store.DecodeEepromImage(0);
    return store.m_chips[0];
}

namespace {

enum : uint8_t { kUnknown = 0, kConsistent = 1, kInconsistent = 2 };
// Added to the distance of a pair whose code is not 0: above any distance of two int32 values,
// so that one key orders code 0 first, then the smaller distance.
constexpr int64_t kInconsistentPenalty = int64_t{1} << 40;

// Targets of real scenes lie well inside this range; others are searched every time.
constexpr int32_t kLowest = -1024;
constexpr int32_t kHighest = 8191;
constexpr uint32_t kKnownAnswer = 0x10000;
constexpr uint32_t kAnswerSpan = kHighest - kLowest + 1;

int64_t Distance(int32_t value, int32_t target) {
    return std::llabs(int64_t{value} - target);
}

}  // namespace

SimPixelEncoder::SimPixelEncoder(const TrimChip& decoded)
    : m_corrected(kTrimColumns * 2 * 256),
      m_answers(static_cast<uint32_t*>(
                    std::calloc(size_t{kTrimColumns} * 2 * kAnswerSpan, sizeof(uint32_t))),
                std::free) {
    if (!m_answers)
        throw std::bad_alloc();
    m_store.m_chips[kChip - 1] = decoded;
    m_store.m_bEepromTrim = true;
}

// Inlined into the search and the row's first samples, which make some 90,000 a series.
[[gnu::always_inline]] inline void SimPixelEncoder::Correct(CorrectedRow& row, int g,
                                                            int32_t lowGain, uint8_t hb,
                                                            int lb) const {
    // Column g of a 12-wide frame uses coefficient row g.
    int32_t code = 0;
    row.value[lb] =
        CorrectPixel(m_store, g, hb, static_cast<uint8_t>(lb), 12, kChip, lowGain, code);
    row.state[lb] = code == 0 ? kConsistent : kInconsistent;
}

SimPixelEncoder::CorrectedRow& SimPixelEncoder::RowOf(int g, int32_t lowGain, uint8_t hb) const {
    std::unique_ptr<CorrectedRow>& slot = m_corrected[(g * 2 + lowGain) * 256 + hb];
    if (!slot) {
        slot = std::make_unique<CorrectedRow>();
        CorrectedRow& row = *slot;
        std::array<std::pair<int32_t, int>, kSamples> candidates;
        int count = 0;
        bool anyConsistent = false;
        for (int j = 0; j < kSamples; ++j) {
            const int lb = std::min(j * kStride, 255);
            Correct(row, g, lowGain, hb, lb);
            anyConsistent = anyConsistent || row.state[lb] == kConsistent;
        }
        // A key of code 0 is below any other, so only those samples can be nearest when any is.
        for (int j = 0; j < kSamples; ++j) {
            const int lb = std::min(j * kStride, 255);
            if (!anyConsistent || row.state[lb] == kConsistent)
                candidates[count++] = {row.value[lb], j};
        }
        std::sort(candidates.begin(), candidates.begin() + count);
        for (int c = 0; c < count; ++c) {
            const auto [value, j] = candidates[c];
            if (row.levelCount == 0 || row.levels[row.levelCount - 1] != value) {
                row.levels[row.levelCount] = value;
                row.firstSample[row.levelCount] = static_cast<uint8_t>(j);
                ++row.levelCount;
            }
            row.lastSample[row.levelCount - 1] = static_cast<uint8_t>(j);
        }
    }
    return *slot;
}

std::pair<int, int> SimPixelEncoder::NearestSamples(const CorrectedRow& row, int32_t target) {
    const int32_t* begin = row.levels.data();
    const int32_t* end = begin + row.levelCount;
    // The nearest level lies at the first not below the target or just before it; both when
    // they are as near.
    const int32_t* above = std::lower_bound(begin, end, target);
    const auto at = static_cast<int>(above - begin);
    if (above == begin)
        return {row.firstSample[at], row.lastSample[at]};
    const int64_t below =
        above == end ? -1 : Distance(above[-1], target) - Distance(*above, target);
    if (above == end || below < 0)
        return {row.firstSample[at - 1], row.lastSample[at - 1]};
    if (below == 0)
        return {std::min(row.firstSample[at - 1], row.firstSample[at]),
                std::max(row.lastSample[at - 1], row.lastSample[at])};
    return {row.firstSample[at], row.lastSample[at]};
}

SimRawPixel SimPixelEncoder::Answer(int g, int32_t gain, int32_t target) const {
    if (target < kLowest || target > kHighest) [[unlikely]] {
        return Search(g, gain, target);
    }
    uint32_t& answer = m_answers[(g * 2 + gain) * kAnswerSpan + (target - kLowest)];
    if (answer == 0) [[unlikely]] {
        const SimRawPixel raw = Search(g, gain, target);
        answer = kKnownAnswer | uint32_t{raw.hb} << 8 | raw.lb;
    }
    return {static_cast<uint8_t>(answer >> 8), static_cast<uint8_t>(answer)};
}

SimRawPixel SimPixelEncoder::Encode(int32_t col, int32_t width, int32_t lowGain,
                                    int32_t target) const {
    const int g = std::clamp(width == 12 ? col : col / 2, 0, kTrimColumns - 1);
    return Answer(g, lowGain != 0 ? 1 : 0, target);
}

void SimPixelEncoder::EncodeRow(std::span<const int32_t> targets, int32_t lowGain,
                                std::span<uint8_t> raw) const {
    const auto width = static_cast<int32_t>(targets.size());
    const int32_t gain = lowGain != 0 ? 1 : 0;
    const auto columns = std::min(width, static_cast<int32_t>(raw.size() / 2));
    // Column col reads coefficient row col >> shift, whose answers lie 2 * kAnswerSpan apart.
    const uint32_t* answers = &m_answers[static_cast<size_t>(gain) * kAnswerSpan];
    const auto encode = [&](int32_t col, int g) {
        const int32_t target = targets[col];
        // A kept answer is read here; the first of a target, or one outside the range, is not.
        const uint32_t at = static_cast<uint32_t>(target) - static_cast<uint32_t>(kLowest);
        uint32_t kept = at < kAnswerSpan ? answers[g * 2 * kAnswerSpan + at] : 0;
        if (kept == 0) [[unlikely]] {
            const SimRawPixel pair = Answer(g, gain, target);
            kept = uint32_t{pair.hb} << 8 | pair.lb;
        }
        raw[2 * col] = static_cast<uint8_t>(kept);
        raw[2 * col + 1] = static_cast<uint8_t>(kept >> 8);
    };
    if (width == 24 && columns == 24) {
        for (int g = 0; g < kTrimColumns; ++g) {
            encode(2 * g, g);
            encode(2 * g + 1, g);
        }
        return;
    }
    const int shift = width == 12 ? 0 : 1;
    for (int32_t col = 0; col < columns; ++col) {
        encode(col, std::min(col >> shift, kTrimColumns - 1));
    }
}

// The first try, in the order below, with the least key: code 0 before any other code, then
// the smaller distance to the target. A key of 0 cannot be bettered, so the search stops there.
SimRawPixel SimPixelEncoder::Search(int g, int32_t lowGain, int32_t target) const {
    const TrimChip& trim = m_store.m_chips[kChip - 1];
    const int32_t fpn = trim.Version == 2
                            ? (lowGain != 0 ? trim.FpnLgInt[g] : trim.FpnHgInt[g])
                            : static_cast<int32_t>(lowGain != 0 ? trim.Fpn_lg[g] : trim.Fpn_hg[g]);
    // The value before the FPN step: its top four bits go into hb unchanged, the fine part
    // should agree with hb's coarse level, so that nibble is tried first, then its neighbours.
    // Light past the converter's range reads as its full scale, as a real chip's does.
    if (target + fpn - 100 >= 4095)
        return {0xFF, 0xFF};
    const int32_t raw = std::clamp(target + fpn - 100, 0, 4095);
    const int high = raw >> 8;
    const int nibble = (raw & 0xFF) >> 4;

    // The fine value moves by one or two counts per lb step, so every eighth lb finds the
    // neighbourhood. Where the fine value is clamped at 0 or 255 many samples tie; the wanted
    // lb then lies next to the first or the last of them, so both are searched closely.
    int64_t best = INT64_MAX;
    SimRawPixel bestRaw{0, 0};
    for (const int step : {0, -1, 1, -2, 2}) {
        const int low = nibble + step;
        if (low < 0 || low > 15) {
            continue;
        }
        const auto hb = static_cast<uint8_t>(high << 4 | low);
        CorrectedRow& row = RowOf(g, lowGain, hb);
        const auto [first, last] = NearestSamples(row, target);
        // The window of the last nearest sample starts after that of the first: a pair tried
        // again has the same key, which cannot be less than the best.
        int from = 0;
        for (const int center : {std::min(first * kStride, 255), std::min(last * kStride, 255)}) {
            const int end = std::min(255, center + kStride - 1);
            for (int lb = std::max(from, center - kStride + 1); lb <= end; ++lb) {
                if (row.state[lb] == kUnknown) [[unlikely]] {
                    Correct(row, g, lowGain, hb, lb);
                }
                const int64_t key = (row.state[lb] == kConsistent ? 0 : kInconsistentPenalty) +
                                    Distance(row.value[lb], target);
                if (key < best) {
                    best = key;
                    bestRaw = {hb, static_cast<uint8_t>(lb)};
                    if (key == 0) {
                        return bestRaw;
                    }
                }
            }
            from = end + 1;
        }
    }
    return bestRaw;
}

}  // namespace sorvain
