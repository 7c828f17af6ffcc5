#include "calibration/PixelCorrection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

namespace sorvain {

namespace {

// Toward zero, saturating where int32 ends (absurd trim values must not be undefined).
[[gnu::always_inline]] inline int32_t Trunc(double x) {
    if (x >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (x <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return std::isnan(x) ? 0 : static_cast<int32_t>(x);
}

// Codes 1..8: the first row that holds; 0 when the fine reading agrees with the coarse one.
constexpr int32_t CodeRule(int64_t dC, int64_t dF) {
    const bool rows[] = {
        dC > 275,             // 1
        dC > 255 && dF > 28,  // 2
        dC > 191 && dF > 52,  // 3
        dF > 96,              // 4
        dC < -20,             // 5
        dC < 0 && dF < -28,   // 6
        dC < 64 && dF < -52,  // 7
        dF < -96,             // 8
    };
    for (int32_t i = 0; i < 8; ++i) {
        if (rows[i]) {
            return i + 1;
        }
    }
    return 0;
}

// The rules compare dC with six bounds and dF with six, so seven classes of each decide the
// code: two small lookups and one in a 7 x 7 table replace the rows' compares and branches.
constexpr std::array<int64_t, 7> kCoarseFloor = {INT32_MIN, -20, 0, 64, 192, 256, 276};
constexpr std::array<int64_t, 7> kFineFloor = {INT32_MIN, -96, -52, -28, 29, 53, 97};
constexpr int64_t kCoarseLow = -21;
constexpr int64_t kCoarseHigh = 276;
// dF is a coarse level (7..247) less a fine one (0..255), so its table needs no clamp.
constexpr int64_t kFineLow = 7 - 255;
constexpr int64_t kFineHigh = 247;

// The class of each difference from low on, times scale.
template <size_t N>
constexpr auto ClassTable(const std::array<int64_t, 7>& floors, int64_t low, uint8_t scale) {
    std::array<uint8_t, N> table{};
    for (size_t i = 0; i < N; ++i) {
        const int64_t d = low + static_cast<int64_t>(i);
        int classIndex = -1;
        for (const int64_t floor : floors) {
            classIndex += d >= floor ? 1 : 0;
        }
        table[i] = static_cast<uint8_t>(classIndex * scale);
    }
    return table;
}

constexpr auto kCoarseClass = ClassTable<kCoarseHigh - kCoarseLow + 1>(kCoarseFloor, kCoarseLow, 7);
constexpr auto kFineClass = ClassTable<kFineHigh - kFineLow + 1>(kFineFloor, kFineLow, 1);

constexpr auto kCodeOfClasses = [] {
    std::array<uint8_t, 49> table{};
    for (size_t c = 0; c < 7; ++c) {
        for (size_t f = 0; f < 7; ++f) {
            table[c * 7 + f] = static_cast<uint8_t>(CodeRule(kCoarseFloor[c], kFineFloor[f]));
        }
    }
    return table;
}();

[[gnu::always_inline]] inline int32_t ConsistencyCode(int64_t dC, int64_t dF) {
    return kCodeOfClasses[kCoarseClass[std::clamp(dC, kCoarseLow, kCoarseHigh) - kCoarseLow] +
                          kFineClass[dF - kFineLow]];
}

// Weight of the gain term: hb itself up to 128, half the rise above it.
[[gnu::always_inline]] inline int32_t GainWeight(int32_t hb) {
    const int32_t above = std::max(hb - 128, 0);
    return hb - above + above / 2;
}

// 1 - hb / 400 of the classic form, as the division gives it.
constexpr auto kClassicTaper = [] {
    std::array<double, 256> table{};
    for (int hb = 0; hb < 256; ++hb) {
        table[hb] = 1 - hb / 400.0;
    }
    return table;
}();

// Consistency check, result and FPN step shared by the three variants.
[[gnu::always_inline]] inline int32_t Compose(uint8_t hb, uint8_t lb, int64_t offset, int64_t fpn,
                                              bool fpnOff, int32_t& code) {
    const int64_t fine = std::clamp<int64_t>(lb + offset, 0, 255);
    const int64_t coarse = (hb & 0x0F) * 16 + 7;
    code = ConsistencyCode(coarse - offset, coarse - fine);
    int64_t result = (hb >> 4) * 256 + (code == 0 ? fine : coarse);
    if (!fpnOff) {
        result = std::clamp<int64_t>(result - fpn + 100, 0, std::numeric_limits<int32_t>::max());
    }
    return static_cast<int32_t>(result);
}

[[gnu::always_inline]] inline int32_t Classic(const TrimChip& trim, uint32_t g, uint8_t hb,
                                              uint8_t lb, int32_t lowGain, bool fpnOff,
                                              int32_t& code) {
    const auto& kb = trim.Kb[g];
    // Both sums, then a select on their bits: hb varies too much from pixel to pixel for a
    // branch, and a compiler turns a plain select of doubles back into one.
    const double below = kb[0] * hb + kb[1];
    const double above = below + kb[3];
    const uint64_t pick = uint64_t{0} - (hb >> 7);
    const double v = std::bit_cast<double>((std::bit_cast<uint64_t>(above) & pick) |
                                           (std::bit_cast<uint64_t>(below) & ~pick));
    const int64_t b = int64_t{Trunc(v)} + lb;
    const int32_t c = Trunc(((b - 127) * kb[2]) * kClassicTaper[hb] * 0.0625 + v);
    const double fpn = (lowGain != 0 ? trim.Fpn_lg : trim.Fpn_hg)[g];
    return Compose(hb, lb, c, Trunc(fpn), fpnOff, code);
}

[[gnu::always_inline]] inline int32_t V2(const TrimChip& trim, uint32_t g, uint8_t hb, uint8_t lb,
                                         int32_t lowGain, bool fpnOff, int32_t& code) {
    const auto& kb = trim.Kb[g];
    const double m = kb[4] * 0.0033;
    // kb0, kb1 below 128, kb2, kb3 from there on; the first sixteen also weigh in kb5.
    const int slope = hb >= 128 ? 2 : 0;
    double s = kb[slope];
    double o = kb[slope + 1];
    double k = kb[4];
    if (hb < 16) {
        o = kb[5] * 0.5 + kb[1];
        k = kb[4] + kb[5] * 0.1;
    }
    const double v = hb * s + o;
    const int64_t b = int64_t{Trunc(v)} + lb;
    const int32_t w = GainWeight(hb);
    const int32_t c = Trunc(((k - w * m) * (b - 128)) / 12 + v);
    const double fpn = (lowGain != 0 ? trim.Fpn_lg : trim.Fpn_hg)[g];
    return Compose(hb, lb, c, Trunc(fpn), fpnOff, code);
}

[[gnu::always_inline]] inline int32_t V2Int(const TrimChip& trim, uint32_t g, uint8_t hb,
                                            uint8_t lb, int32_t lowGain, bool fpnOff,
                                            int32_t& code) {
    // 64-bit throughout: the gain product leaves the 32-bit range for large k.
    const auto& kb = trim.KbInt[g];
    const int slope = hb >= 128 ? 2 : 0;
    int64_t s = kb[slope];
    int64_t o = kb[slope + 1];
    int64_t k = kb[4];
    if (hb < 16) {
        o = kb[1] + kb[5] / 2;
        k = kb[4] + kb[5] / 10;
    }
    const int64_t r = (s * hb) / 32767 + o / 128;
    const int64_t w = GainWeight(hb);
    const int64_t t = ((300 - w) * (lb + r - 128) * k) / 460800;
    const int32_t fpn = (lowGain != 0 ? trim.FpnLgInt : trim.FpnHgInt)[g];
    return Compose(hb, lb, r + t, fpn, fpnOff, code);
}

using Kernel = int32_t (*)(const TrimChip&, uint32_t, uint8_t, uint8_t, int32_t, bool, int32_t&);

// Version-2 chips use the six coefficient form, in integers when the trim came from EEPROM.
template <typename Apply>
auto WithKernel(const CTrimStore& store, const TrimChip& trim, Apply apply) {
    if (trim.Version != 2) {
        return apply.template operator()<Classic>();
    }
    if (store.m_bEepromTrim) {
        return apply.template operator()<V2Int>();
    }
    return apply.template operator()<V2>();
}

// The coefficient row of a column; kTrimColumns and above lie outside the store, and so does a
// negative column, which wraps far above.
[[gnu::always_inline]] inline uint32_t CoefficientRow(int32_t col, int32_t width) {
    const auto column = static_cast<uint32_t>(col);
    return width == 12 ? column : column / 2;
}

bool ChipInStore(int32_t chip) {
    return static_cast<uint32_t>(chip - 1) < kTrimChips;
}

}  // namespace

int32_t CorrectPixel(const CTrimStore& store, int32_t col, uint8_t hb, uint8_t lb, int32_t width,
                     int32_t chip, int32_t lowGain, int32_t& code) {
    const uint32_t g = CoefficientRow(col, width);
    if (!ChipInStore(chip) || g >= kTrimColumns) {
        code = 0;
        return 0;
    }
    const TrimChip& trim = store.m_chips[chip - 1];
    const bool fpnOff = store.m_bFpnOff != 0;
    return WithKernel(store, trim, [&]<Kernel correct>() {
        return correct(trim, g, hb, lb, lowGain, fpnOff, code);
    });
}

void CorrectRow(const CTrimStore& store, std::span<const uint8_t> raw, int32_t width, int32_t chip,
                int32_t lowGain, std::span<int32_t> values, std::span<int32_t> codes) {
    const auto columns = static_cast<int32_t>(std::min(
        {static_cast<size_t>(std::max(width, 0)), raw.size() / 2, values.size(), codes.size()}));
    if (!ChipInStore(chip)) {
        std::fill_n(values.begin(), columns, 0);
        std::fill_n(codes.begin(), columns, 0);
        return;
    }
    const TrimChip& trim = store.m_chips[chip - 1];
    const bool fpnOff = store.m_bFpnOff != 0;
    // Columns from the one whose coefficient row lies past the store on give 0s.
    const int32_t inStore = std::min(columns, width == 12 ? kTrimColumns : 2 * kTrimColumns);
    WithKernel(store, trim, [&]<Kernel correct>() {
        for (int32_t i = 0; i < inStore; ++i) {
            values[i] = correct(trim, CoefficientRow(i, width), raw[2 * i + 1], raw[2 * i], lowGain,
                                fpnOff, codes[i]);
        }
    });
    std::fill(values.begin() + inStore, values.begin() + columns, 0);
    std::fill(codes.begin() + inStore, codes.begin() + columns, 0);
}

}  // namespace sorvain
