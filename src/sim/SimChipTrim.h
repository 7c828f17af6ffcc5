#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "calibration/EepromBlocks.h"
#include "calibration/TrimStore.h"

namespace sorvain {

using SimEepromImage = std::array<uint8_t, kEepromImageUsed>;

// A plausible EEPROM trim image of chip index 0..3, the same for the same seed: chip ID
// 'A' + index with a four-digit number, gentle coefficients, FPN offsets near 100 for both
// gains, register values near the defaults, temperature slope 1 and offset 0.
SimEepromImage MakeSimEepromImage(uint32_t seed, int chipIndex);

// The trim a session decodes from these blocks.
TrimChip DecodeSimTrim(const EepromBlocks& blocks);

struct SimRawPixel {
    uint8_t hb;
    uint8_t lb;
};

// Turns wanted corrected values back into raw pixel bytes for one chip, using the very
// correction a session applies to EEPROM trim. The trim never changes, so each answer is kept:
// a series asks for the same few values per column again and again.
class SimPixelEncoder {
  public:
    explicit SimPixelEncoder(const TrimChip& decoded);

    // The raw pair whose correction (FPN step included) comes nearest to target with
    // consistency code 0; only when no pair gives code 0, the nearest of any code.
    SimRawPixel Encode(int32_t col, int32_t width, int32_t lowGain, int32_t target) const;
    // Encode for every column of a row of targets.size() (12 or 24) columns: the (lb, hb) pairs
    // in reply order.
    void EncodeRow(std::span<const int32_t> targets, int32_t lowGain, std::span<uint8_t> raw) const;

  private:
    // Every eighth lb and the last: where a search first looks in a row.
    static constexpr int kStride = 8;
    static constexpr int kSamples = 256 / kStride + 1;
    // The corrections of one hb, in one coefficient row and gain: the samples worked out when
    // the row is first met, every other lb when a search first tries it. The samples with code
    // 0, or all of them where none has it, are kept as their distinct values in ascending order
    // with the first and the last sample of each: the samples nearest a target are then found
    // by bisection.
    struct CorrectedRow {
        std::array<int32_t, 256> value{};
        std::array<uint8_t, 256> state{};  // kUnknown, kConsistent or kInconsistent
        std::array<int32_t, kSamples> levels{};
        std::array<uint8_t, kSamples> firstSample{};
        std::array<uint8_t, kSamples> lastSample{};
        int levelCount = 0;
    };

    SimRawPixel Search(int g, int32_t lowGain, int32_t target) const;
    // The kept answer of coefficient row g, gain and target, searched for on first use.
    SimRawPixel Answer(int g, int32_t gain, int32_t target) const;
    // Works out the correction of (hb, lb) in the row.
    void Correct(CorrectedRow& row, int g, int32_t lowGain, uint8_t hb, int lb) const;
    CorrectedRow& RowOf(int g, int32_t lowGain, uint8_t hb) const;
    // The first and the last sample of the row with the least key for target.
    static std::pair<int, int> NearestSamples(const CorrectedRow& row, int32_t target);

    CTrimStore m_store;
    // Filled as they are first needed: corrections by (row, gain, hb), and answers by (row,
    // gain) and target, 0x10000 | hb << 8 | lb, 0 while not known. The answers are one block,
    // zeroed by the system as its pages are first touched, so that a row reads its column's
    // answer without asking whether there is one yet.
    mutable std::vector<std::unique_ptr<CorrectedRow>> m_corrected;
    std::unique_ptr<uint32_t[], void (*)(void*)> m_answers;
};

}  // namespace sorvain
