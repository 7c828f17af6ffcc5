#include "sim/SimChipTrim.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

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

SimPixelEncoder::SimPixelEncoder(const TrimChip& decoded)
    : m_corrected(kTrimColumns * 2 * 256), m_answers(kTrimColumns * 2) {
    m_store.m_chips[kChip - 1] = decoded;
    m_store.m_bEepromTrim = true;
}

SimPixelEncoder::CorrectedRow& SimPixelEncoder::RowOf(int g, int32_t lowGain, uint8_t hb) const {
    std::unique_ptr<CorrectedRow>& row = m_corrected[(g * 2 + lowGain) * 256 + hb];
    if (!row) {
        row = std::make_unique<CorrectedRow>();
    }
    return *row;
}

void SimPixelEncoder::Correct(CorrectedRow& row, int g, int32_t lowGain, uint8_t hb, int lb) const {
    // Column g of a 12-wide frame uses coefficient row g.
    int32_t code = 0;
    Corrected& c = row[lb];
    c.value = CorrectPixel(m_store, g, hb, static_cast<uint8_t>(lb), 12, kChip, lowGain, code);
    c.consistent = code == 0;
    c.known = true;
}

// Inlined into the search, which tries some sixty pairs a target.
[[gnu::always_inline]] inline SimPixelEncoder::Choice SimPixelEncoder::Try(CorrectedRow& row, int g,
                                                                           int32_t lowGain,
                                                                           uint8_t hb, int lb,
                                                                           int32_t target) const {
    const Corrected& c = row[lb];
    if (!c.known) [[unlikely]] {
        Correct(row, g, lowGain, hb, lb);
    }
    return {{hb, static_cast<uint8_t>(lb)}, std::llabs(int64_t{c.value} - target), c.consistent};
}

namespace {

// Targets of real scenes lie well inside this range; others are searched every time.
constexpr int32_t kLowest = -1024;
constexpr int32_t kHighest = 8191;

}  // namespace

SimRawPixel SimPixelEncoder::Answer(int g, int32_t gain, int32_t target) const {
    if (target < kLowest || target > kHighest) [[unlikely]] {
        return Search(g, gain, target);
    }
    std::vector<uint32_t>& answers = m_answers[g * 2 + gain];
    if (answers.empty()) [[unlikely]] {
        answers.resize(kHighest - kLowest + 1);
    }
    uint32_t& answer = answers[target - kLowest];
    if (answer == 0) [[unlikely]] {
        const SimRawPixel raw = Search(g, gain, target);
        answer = (uint32_t{raw.hb} << 8 | raw.lb) + 1;
    }
    return {static_cast<uint8_t>((answer - 1) >> 8), static_cast<uint8_t>(answer - 1)};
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
    for (int32_t col = 0; col < columns; ++col) {
        const int g = std::min(width == 12 ? col : col / 2, kTrimColumns - 1);
        const int32_t target = targets[col];
        // A kept answer is read here; the first of a target, or one outside the range, is not.
        const std::vector<uint32_t>& answers = m_answers[g * 2 + gain];
        const uint32_t kept = target >= kLowest && target <= kHighest && !answers.empty()
                                  ? answers[target - kLowest]
                                  : 0;
        const SimRawPixel pair = kept != 0 ? SimRawPixel{static_cast<uint8_t>((kept - 1) >> 8),
                                                         static_cast<uint8_t>(kept - 1)}
                                           : Answer(g, gain, target);
        raw[2 * col] = pair.lb;
        raw[2 * col + 1] = pair.hb;
    }
}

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
    constexpr int kStride = 8;
    Choice best;
    for (const int step : {0, -1, 1, -2, 2}) {
        const int low = nibble + step;
        if (low < 0 || low > 15) {
            continue;
        }
        const auto hb = static_cast<uint8_t>(high << 4 | low);
        CorrectedRow& row = RowOf(g, lowGain, hb);
        Choice first;
        int lastTie = 0;
        for (int lb = 0; lb <= 255 + kStride - 1; lb += kStride) {
            const Choice sample = Try(row, g, lowGain, hb, std::min(lb, 255), target);
            if (sample.BetterThan(first)) {
                first = sample;
            }
            if (!first.BetterThan(sample)) {
                lastTie = sample.raw.lb;
            }
        }
        for (const int center : {static_cast<int>(first.raw.lb), lastTie}) {
            const int end = std::min(255, center + kStride - 1);
            for (int lb = std::max(0, center - kStride + 1); lb <= end; ++lb) {
                const Choice here = Try(row, g, lowGain, hb, lb, target);
                if (here.BetterThan(best)) {
                    best = here;
                }
                if (best.consistent && best.error == 0) {
                    return best.raw;
                }
            }
        }
    }
    return best.raw;
}

}  // namespace sorvain
