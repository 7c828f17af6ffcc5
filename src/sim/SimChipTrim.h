#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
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
    struct Choice {
        SimRawPixel raw{0, 0};
        int64_t error = INT64_MAX;
        bool consistent = false;
        // Code 0 first, then the smaller distance to the target.
        bool BetterThan(const Choice& other) const {
            return (consistent && !other.consistent) ||
                   (consistent == other.consistent && error < other.error);
        }
    };
    // The correction of one hb for every lb, in one coefficient row and gain, each worked out
    // when a search first tries it.
    struct Corrected {
        int32_t value = 0;
        bool consistent = false;
        bool known = false;
    };
    using CorrectedRow = std::array<Corrected, 256>;

    SimRawPixel Search(int g, int32_t lowGain, int32_t target) const;
    // The kept answer of coefficient row g, gain and target, searched for on first use.
    SimRawPixel Answer(int g, int32_t gain, int32_t target) const;
    Choice Try(CorrectedRow& row, int g, int32_t lowGain, uint8_t hb, int lb, int32_t target) const;
    // Works out the correction of (hb, lb) in the row.
    void Correct(CorrectedRow& row, int g, int32_t lowGain, uint8_t hb, int lb) const;
    CorrectedRow& RowOf(int g, int32_t lowGain, uint8_t hb) const;

    CTrimStore m_store;
    // Filled as they are first needed: corrections by (row, gain, hb), and answers by (row,
    // gain) and target, the raw pair plus one, 0 while not known.
    mutable std::vector<std::unique_ptr<CorrectedRow>> m_corrected;
    mutable std::vector<std::vector<uint32_t>> m_answers;
};

}  // namespace sorvain
