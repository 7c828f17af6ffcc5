#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "calibration/CorrectionReference.h"
#include "calibration/PixelCorrection.h"
#include "calibration/TrimStore.h"

namespace sorvain {
namespace {

// Coefficients far wider than real trims, so every code row, both clamps of the fine value and
// both ends of the FPN clamp are reached; the integer form spans the whole 16-bit EEPROM range.
CTrimStore SeededTrim(uint32_t seed) {
    std::mt19937 random(seed);
    const auto real = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    const auto whole = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    CTrimStore store;
    store.m_bFpnOff = seed % 3 == 0 ? 1 : 0;
    for (TrimChip& chip : store.m_chips) {
        for (int r = 0; r < kTrimColumns; ++r) {
            chip.Kb[r] = {real(-2, 2),     real(-200, 200), real(-2, 2),
                          real(-200, 200), real(-60, 60),   real(-120, 120)};
            for (int32_t& k : chip.KbInt[r]) {
                k = whole(-32768, 32767);
            }
            chip.Fpn_lg[r] = real(-60, 260);
            chip.Fpn_hg[r] = real(-60, 260);
            chip.FpnLgInt[r] = whole(-60, 4200);
            chip.FpnHgInt[r] = whole(-60, 260);
        }
    }
    return store;
}

enum class Variant { Classic, V2, V2Int };

void Select(CTrimStore& store, Variant variant) {
    store.m_bEepromTrim = variant == Variant::V2Int;
    for (TrimChip& chip : store.m_chips) {
        chip.Version = variant == Variant::Classic ? 0 : 2;
    }
}

// Every raw pair in every column, for every chip (odd chips at low gain), through CorrectRow and
// CorrectPixel: the pair of column i in row n is n + 4099 i, so as n runs over all 65536 pairs
// each column sees each of them once.
void ExpectReferenceResults(const CTrimStore& store, const char* what) {
    int mismatches = 0;
    for (const int32_t width : {12, 24}) {
        std::vector<uint8_t> raw(2 * width);
        std::vector<int32_t> values(width);
        std::vector<int32_t> codes(width);
        for (int32_t chip = 1; chip <= kTrimChips; ++chip) {
            const int32_t lowGain = chip & 1;
            // The wide rows only add the column-to-row mapping: a sample of them suffices.
            for (uint32_t n = 0; n < 65536; n += width == 12 ? 1 : 7) {
                for (int32_t i = 0; i < width; ++i) {
                    const uint32_t pair = (n + 4099u * i) & 0xFFFF;
                    raw[2 * i] = static_cast<uint8_t>(pair);
                    raw[2 * i + 1] = static_cast<uint8_t>(pair >> 8);
                }
                CorrectRow(store, raw, width, chip, lowGain, values, codes);
                for (int32_t i = 0; i < width && mismatches < 10; ++i) {
                    const uint8_t lb = raw[2 * i];
                    const uint8_t hb = raw[2 * i + 1];
                    int32_t wantCode = -1;
                    const int32_t want =
                        reference::CorrectPixel(store, i, hb, lb, width, chip, lowGain, wantCode);
                    int32_t code = -1;
                    const int32_t value =
                        CorrectPixel(store, i, hb, lb, width, chip, lowGain, code);
                    if (value != want || code != wantCode || values[i] != want ||
                        codes[i] != wantCode) {
                        ++mismatches;
                        ADD_FAILURE() << what << " width " << width << " chip " << chip << " col "
                                      << i << " hb " << int{hb} << " lb " << int{lb} << ": want "
                                      << want << "/" << wantCode << ", pixel " << value << "/"
                                      << code << ", row " << values[i] << "/" << codes[i];
                    }
                }
            }
        }
    }
}

TEST(CorrectionIdentity, EveryRawValueOfSeededTrimsMatchesTheReference) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        CTrimStore store = SeededTrim(seed);
        for (const Variant variant : {Variant::Classic, Variant::V2, Variant::V2Int}) {
            Select(store, variant);
            ExpectReferenceResults(store, (std::string("seed ") + std::to_string(seed) +
                                           " variant " + std::to_string(int(variant)))
                                              .c_str());
        }
    }
}

// Codes of every row appear in the seeded runs, so the comparison covers the whole table.
TEST(CorrectionIdentity, SeededTrimsReachEveryCode) {
    std::array<bool, 9> seen{};
    for (const uint32_t seed : {1u, 2u, 3u}) {
        CTrimStore store = SeededTrim(seed);
        for (const Variant variant : {Variant::Classic, Variant::V2, Variant::V2Int}) {
            Select(store, variant);
            for (int pair = 0; pair < 65536; ++pair) {
                int32_t code = 0;
                CorrectPixel(store, pair % 12, static_cast<uint8_t>(pair >> 8),
                             static_cast<uint8_t>(pair), 12, 1 + pair % 4, 1, code);
                seen[code] = true;
            }
        }
    }
    for (int code = 0; code <= 8; ++code) {
        EXPECT_TRUE(seen[code]) << code;
    }
}

TEST(CorrectRow, ChipOutsideTheStoreGivesZeros) {
    const CTrimStore store;
    const std::vector<uint8_t> raw(48, 0x35);
    for (const int32_t chip : {0, 5, -1}) {
        std::vector<int32_t> values(24, -1);
        std::vector<int32_t> codes(24, -1);
        CorrectRow(store, raw, 24, chip, 1, values, codes);
        EXPECT_EQ(values, std::vector<int32_t>(24, 0)) << chip;
        EXPECT_EQ(codes, std::vector<int32_t>(24, 0)) << chip;
    }
}

// Too short a span ends the row there: nothing is read or written beyond it.
TEST(CorrectRow, StopsAtTheShortestSpan) {
    const CTrimStore store;
    const std::vector<uint8_t> raw = {0x40, 0x35, 0x40, 0x35, 0x40, 0x35};
    std::vector<int32_t> values(4, -1);
    std::vector<int32_t> codes(4, -1);
    CorrectRow(store, raw, 12, 1, 1, values, codes);
    EXPECT_EQ(values, (std::vector<int32_t>{985, 985, 985, -1}));
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 0, 0, -1}));
}

}  // namespace
}  // namespace sorvain

namespace sorvain {
namespace {

// The correction keeps results derived from the trim; they follow a change of form, an EEPROM
// decode, TrimChanged after a change by hand, and a copy corrects with its own trim.
TEST(CorrectionIdentity, ResultsFollowTheTrim) {
    const auto expectReference = [](const CTrimStore& store, const char* what) {
        for (const int pair : {0x3540, 0x0010, 0x9A7F, 0xFFFF}) {
            const auto hb = static_cast<uint8_t>(pair >> 8);
            const auto lb = static_cast<uint8_t>(pair);
            int32_t code = -1;
            int32_t wantCode = -2;
            EXPECT_EQ(CorrectPixel(store, 3, hb, lb, 12, 1, 1, code),
                      reference::CorrectPixel(store, 3, hb, lb, 12, 1, 1, wantCode))
                << what << " " << pair;
            EXPECT_EQ(code, wantCode) << what << " " << pair;
        }
    };
    CTrimStore store = SeededTrim(5);
    expectReference(store, "classic");
    Select(store, Variant::V2);
    expectReference(store, "six doubles");
    store.m_chips[0].Kb[3] = {0.5, 40, 0.5, -40, 30, 20};
    store.TrimChanged();
    expectReference(store, "changed by hand");

    CTrimStore copy = store;
    copy.m_chips[0].Kb[3] = {1.5, -30, 1.5, 30, -20, 10};
    expectReference(copy, "copy with its own trim");
    expectReference(store, "original after the copy");

    EepromBlocks blocks{};
    for (const uint8_t k0 : {0x7F, 0x20}) {
        blocks[0][3 + 3 * 12] = k0;  // high byte of k0 in row 3
        store.StoreEepromBlocks(0, blocks);
        store.DecodeEepromImage(0);
        expectReference(store, "after an EEPROM decode");
    }
}

}  // namespace
}  // namespace sorvain
