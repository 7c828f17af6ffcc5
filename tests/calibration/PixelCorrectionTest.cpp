#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "calibration/PixelCorrection.h"
#include "calibration/TrimStore.h"

namespace sorvain {
namespace {

constexpr int32_t kLowGain = 1;
constexpr int32_t kHighGain = 0;

struct Pixel {
    uint8_t hb;
    uint8_t lb;
};

int32_t Correct(const CTrimStore& store, Pixel p, int32_t& code, int32_t lowGain = kLowGain,
                int32_t col = 0, int32_t width = 12, int32_t chip = 1) {
    return CorrectPixel(store, col, p.hb, p.lb, width, chip, lowGain, code);
}

// Construction defaults: the classic correction with C = hb.
TEST(CorrectPixel, WorkedValuesWithDefaultTrim) {
    const struct {
        Pixel pixel;
        int32_t fpnOff;
        double fpn;
        int32_t result;
        int32_t code;
    } cases[] = {
        {{0x35, 0x40}, 1, 0.0, 885, 0},   {{0x35, 0x40}, 0, 0.0, 985, 0},
        {{0x35, 0xF0}, 1, 0.0, 855, 7},  // F clamps to 255
        {{0x35, 0xF0}, 0, 0.0, 955, 7},   {{0x30, 0x10}, 1, 0.0, 775, 5},
        {{0x00, 0x00}, 0, 0.0, 100, 0},   // the zero level of corrected frames
        {{0x00, 0x00}, 0, 150.9, 0, 0},   // 0 - 150 + 100 is negative
        {{0x35, 0x40}, 0, -3.7, 988, 0},  // the offset truncates toward zero
        {{0x35, 0x40}, 1, 500.0, 885, 0},
    };
    for (const auto& c : cases) {
        CTrimStore store;
        store.m_bFpnOff = c.fpnOff;
        store.m_chips[0].Fpn_lg.fill(c.fpn);
        int32_t code = -1;
        EXPECT_EQ(Correct(store, c.pixel, code), c.result) << int{c.pixel.hb} << " " << c.fpn;
        EXPECT_EQ(code, c.code);
    }
}

// kb = 0, C, 0, 0 makes the offset C a constant, so every row of the code table can be reached.
TEST(CorrectPixel, ConsistencyCodeTable) {
    const struct {
        uint8_t hb;
        uint8_t lb;
        double offset;
        int32_t code;
        int32_t result;
    } cases[] = {
        {0x2F, 240, 0, 0, 2 * 256 + 240},  // E0 = 247
        {0x2F, 100, -30, 1, 0x2F * 16 + 7},
        {0x2F, 100, -28, 2, 0x2F * 16 + 7},  // dC = 275 is not above 275
        {0x2F, 100, -10, 2, 0x2F * 16 + 7},
        {0x2F, 100, 50, 3, 0x2F * 16 + 7},
        {0x2F, 40, 100, 4, 0x2F * 16 + 7},
        {0x20, 0, 30, 5, 0x20 * 16 + 7},  // E0 = 7
        {0x20, 0, 27, 0, 2 * 256 + 27},   // dC = -20 is not below -20
        {0x20, 30, 10, 6, 0x20 * 16 + 7},
        {0x20, 100, -20, 7, 0x20 * 16 + 7},
        {0x20, 250, -100, 8, 0x20 * 16 + 7},
        {0x20, 10, -50, 0, 2 * 256 + 0},  // F clamps to 0
    };
    for (const auto& c : cases) {
        CTrimStore store;
        store.m_bFpnOff = 1;
        store.m_chips[0].Kb[0] = {0, c.offset, 0, 0, 0, 0};
        int32_t code = -1;
        EXPECT_EQ(Correct(store, {c.hb, c.lb}, code), c.result) << c.offset;
        EXPECT_EQ(code, c.code) << c.offset;
    }
}

TEST(CorrectPixel, ClassicFormula) {
    const struct {
        std::array<double, 4> kb;
        Pixel pixel;
        int32_t result;
    } cases[] = {
        // (117 - 127) * 0.5 * (1 - 53 / 400) * 0.0625 + 53 = 52.73
        {{1, 0, 0.5, 0}, {0x35, 0x40}, 768 + 116},
        // trunc(-10.7) is -10, not -11
        {{0, -10.7, 0, 0}, {0x00, 20}, 10},
        // kb3 is added from hb 128 on
        {{1, -128, 0, 5}, {0x7F, 248}, 7 * 256 + 247},
        {{1, -128, 0, 5}, {0x80, 0}, 8 * 256 + 5},
    };
    for (const auto& c : cases) {
        CTrimStore store;
        store.m_bFpnOff = 1;
        std::copy(c.kb.begin(), c.kb.end(), store.m_chips[0].Kb[0].begin());
        store.m_chips[0].Kb[0][4] = 99;  // the classic form has no kb4, kb5
        store.m_chips[0].Kb[0][5] = 99;
        int32_t code = -1;
        EXPECT_EQ(Correct(store, c.pixel, code), c.result) << int{c.pixel.hb};
        EXPECT_EQ(code, 0);
    }
}

// Version 2 from trim.dat (double) and from EEPROM (integer), and where hb switches branches.
TEST(CorrectPixel, SixCoefficientVariants) {
    using Kb = std::array<double, 6>;
    using KbInt = std::array<int32_t, 6>;
    const struct {
        bool eeprom;
        Kb kb;
        KbInt kbInt;
        Pixel pixel;
        int32_t result;
    } cases[] = {
        // the same pixel: double gives C = 43, integer r = 53, t = -9, C = 44
        {false, {1, 0, 1, 0, 12, 0}, {}, {0x35, 0x40}, 875},
        {true, {}, {32767, 0, 32767, 0, 1536, 0}, {0x35, 0x40}, 876},
        // hb 15 adds the kb5 terms, hb 16 does not
        {false, {1, 0, 0, 0, 0, 20}, {}, {15, 200}, 241},
        {false, {1, 0, 0, 0, 0, 20}, {}, {16, 0}, 272},
        {true, {}, {32767, 0, 32767, 0, 1536, -2560}, {15, 170}, 212},
        {true, {}, {32767, 0, 32767, 0, 1536, -2560}, {16, 47}, 258},
        // hb 0x80 takes kb2, kb3; w stays 128 for 0x80 and 0x81 and reaches 191 at 0xFF
        {false, {1, 0, 0, -100, 0, 0}, {}, {0x80, 110}, 2058},
        {false, {0, 0, 0, -150, 1, 0}, {}, {0x81, 174}, 2067},
        {false, {0, 0, 0, 0, 364, 0}, {}, {0xFF, 138}, 4090},
        {true, {}, {32767, 0, 8192, -6400, 768, 0}, {0x80, 63}, 2070},
        {true, {}, {32767, 0, 8192, -6400, 768, 0}, {0xA0, 53}, 2581},
        {true, {}, {32767, 0, 8192, -6400, 768, 0}, {0xFF, 172}, 4035},
    };
    for (const auto& c : cases) {
        CTrimStore store;
        store.m_bFpnOff = 1;
        store.m_bEepromTrim = c.eeprom;
        TrimChip& chip = store.m_chips[0];
        chip.Version = 2;
        chip.Kb[0] = c.kb;
        chip.KbInt[0] = c.kbInt;
        int32_t code = -1;
        EXPECT_EQ(Correct(store, c.pixel, code), c.result) << int{c.pixel.hb} << " " << c.eeprom;
        EXPECT_EQ(code, 0);
    }
}

TEST(CorrectPixel, VersionAndOriginChooseTheVariant) {
    const struct {
        int32_t version;
        bool eeprom;
        int32_t result;
    } cases[] = {
        {0, false, 884},  // classic with kb0..kb3 = 1, 0, 1, 0
        {0, true, 884},
        {2, false, 875},
        {2, true, 876},
    };
    for (const auto& c : cases) {
        CTrimStore store;
        store.m_bFpnOff = 1;
        store.m_bEepromTrim = c.eeprom;
        TrimChip& chip = store.m_chips[0];
        chip.Version = c.version;
        chip.Kb[0] = {1, 0, 1, 0, 12, 0};
        chip.KbInt[0] = {32767, 0, 32767, 0, 1536, 0};
        int32_t code = -1;
        EXPECT_EQ(Correct(store, {0x35, 0x40}, code), c.result) << c.version << c.eeprom;
    }
}

// Row r adds r to C and has FPN offset 10 r, so the result names the row it used.
TEST(CorrectPixel, ColumnSelectsCoefficientRowAndFpn) {
    const struct {
        int32_t width;
        int32_t col;
        int row;
    } cases[] = {
        {24, 13, 6}, {24, 0, 0}, {24, 1, 0}, {24, 23, 11}, {12, 11, 11}, {12, 0, 0}, {12, 5, 5},
    };
    for (const auto& c : cases) {
        for (const bool eeprom : {false, true}) {
            CTrimStore store;
            TrimChip& chip = store.m_chips[2];
            chip.Version = eeprom ? 2 : 0;
            store.m_bEepromTrim = eeprom;
            for (int r = 0; r < kTrimColumns; ++r) {
                chip.Kb[r][1] = r;
                chip.KbInt[r] = {32767, 128 * r, 32767, 0, 0, 0};
                chip.Fpn_hg[r] = 10.0 * r;
                chip.FpnHgInt[r] = 10 * r;
            }
            int32_t code = -1;
            const int32_t result = Correct(store, {0x35, 0x40}, code, kHighGain, c.col, c.width, 3);
            EXPECT_EQ(result, 885 + c.row - 10 * c.row + 100) << c.width << " " << c.col;
            EXPECT_EQ(code, 0);
        }
    }
}

TEST(CorrectPixel, GainSelectsTheFpnTable) {
    CTrimStore store;
    TrimChip& chip = store.m_chips[1];
    chip.Fpn_lg.fill(20.0);
    chip.Fpn_hg.fill(-30.0);
    chip.FpnLgInt.fill(40);
    chip.FpnHgInt.fill(-50);
    int32_t code = -1;
    EXPECT_EQ(Correct(store, {0x35, 0x40}, code, kLowGain, 0, 12, 2), 885 - 20 + 100);
    EXPECT_EQ(Correct(store, {0x35, 0x40}, code, kHighGain, 0, 12, 2), 885 + 30 + 100);

    chip.Version = 2;
    store.m_bEepromTrim = true;
    chip.KbInt[0] = {32767, 0, 32767, 0, 1536, 0};
    EXPECT_EQ(Correct(store, {0x35, 0x40}, code, kLowGain, 0, 12, 2), 876 - 40 + 100);
    EXPECT_EQ(Correct(store, {0x35, 0x40}, code, kHighGain, 0, 12, 2), 876 + 50 + 100);
}

// After an EEPROM decode the integer tables count, whatever Kb holds.
TEST(CorrectPixel, EepromTrimUsesIntegerTables) {
    CTrimStore store;
    EepromBlocks blocks{};
    blocks[0][3] = 0x7F;  // k0 = 32767 for row 0
    blocks[0][4] = 0xFF;
    blocks[0][11] = 0x06;  // k4 = 1536 for row 0
    blocks[0][12] = 0x00;
    blocks[2][147 - 102] = 0x00;  // FpnLgInt[0] = 7
    blocks[2][148 - 102] = 0x07;
    store.StoreEepromBlocks(0, blocks);
    store.DecodeEepromImage(0);
    int32_t code = -1;
    EXPECT_EQ(Correct(store, {0x35, 0x40}, code), 876 - 7 + 100);
    EXPECT_EQ(code, 0);
}

TEST(CorrectPixel, ChipOrColumnOutsideTheStoreGivesZero) {
    const struct {
        int32_t chip;
        int32_t col;
        int32_t width;
    } cases[] = {{0, 0, 12}, {5, 0, 12}, {-1, 0, 12}, {1, 12, 12}, {1, 24, 24}, {1, -1, 24}};
    CTrimStore store;
    for (const auto& c : cases) {
        int32_t code = -1;
        EXPECT_EQ(CorrectPixel(store, c.col, 0x35, 0x40, c.width, c.chip, kLowGain, code), 0);
        EXPECT_EQ(code, 0);
    }
}

// The gain product of the integer form exceeds 32 bits here (-3 135 360 000): the offset is
// far below the coarse level (code 1); a 32-bit product would wrap and claim code 5.
TEST(CorrectPixel, IntegerGainProductUses64Bits) {
    CTrimStore store;
    store.m_bFpnOff = 1;
    store.m_bEepromTrim = true;
    store.m_chips[0].Version = 2;
    store.m_chips[0].KbInt[0] = {32767, -32768, 32767, -32768, 30000, 32767};
    int32_t code = -1;
    EXPECT_EQ(Correct(store, {16, 0}, code), 16 * 16 + 7);
    EXPECT_EQ(code, 1);
}

// Values no real trim holds: conversions saturate at the int32 limits and NaN reads as 0.
TEST(CorrectPixel, AbsurdDoubleTrimHasDefinedResults) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        double offset;
        int32_t fpnOff;
        double fpn;
        int32_t result;
        int32_t code;
    } cases[] = {
        {1e300, 1, 0, 855, 5},  // C far above the coarse level
        {-1e300, 1, 0, 855, 1},  {kNaN, 1, 0, 768 + 64, 0},       {0, 0, 1e300, 0, 0},
        {0, 0, -1e300, kMax, 0}, {0, 0, kNaN, 768 + 64 + 100, 0},
    };
    for (const auto& c : cases) {
        CTrimStore store;
        store.m_bFpnOff = c.fpnOff;
        store.m_chips[0].Kb[0] = {0, c.offset, 0, 0, 0, 0};
        store.m_chips[0].Fpn_lg[0] = c.fpn;
        int32_t code = -1;
        EXPECT_EQ(Correct(store, {0x35, 0x40}, code), c.result) << c.offset << " " << c.fpn;
        EXPECT_EQ(code, c.code);
    }
}

}  // namespace
}  // namespace sorvain
