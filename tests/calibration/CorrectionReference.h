/*
 * Turns a pixel's two bytes and a chip's trim into one corrected value and a consistency code.
 * CorrectPixel bounds chip and column, then picks Classic, V2 or V2Int. Each of these works out an
 * offset and an FPN value from the column's own row and hands both to Compose, which settles the
 * code and the result. The store is only read and nothing is kept between calls.
 */
#pragma once

// The pixel correction written out plainly, one branch per case, as the tables describe it:
// the optimised code must agree with it bit for bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "calibration/TrimStore.h"

namespace sorvain::reference {

// Casting a NaN or out-of-range double to int32_t is undefined, so those cases are settled before
// the cast. NaN fails both comparisons and is caught at the end.
inline int32_t Trunc(double x) {
    if (x >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (x <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return std::isnan(x) ? 0 : static_cast<int32_t>(x);
}

inline int32_t ConsistencyCode(int64_t dC, int64_t dF) {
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
    // The first matching row wins, so the order counts: dC = 280 with dF = 60 satisfies rows 1 to
    // 3 and yields 1.
    for (int32_t i = 0; i < 8; ++i) {
        if (rows[i]) {
            return i + 1;
        }
    }
    return 0;
}

// Above 128 the weight grows at half speed, rounded down: 129 gives 128, 255 gives 191.
inline int32_t GainWeight(int32_t hb) {
    return hb <= 128 ? hb : (hb - 128) / 2 + 128;
}

inline int32_t Compose(const CTrimStore& store, uint8_t hb, uint8_t lb, int64_t offset, int64_t fpn,
                       int32_t& code) {
    const int64_t fine = std::clamp<int64_t>(lb + offset, 0, 255);
    const int64_t coarse = (hb & 0x0F) * 16 + 7;
    // The first difference takes the offset unclamped, the second the clamped sum. For hb 0x35, lb
    // 0x40, offset 53: coarse 87, fine 117, differences 34 and -30, code 0, result 3 * 256 + 117 =
    // 885.
    code = ConsistencyCode(coarse - offset, coarse - fine);
    int64_t result = (hb >> 4) * 256 + (code == 0 ? fine : coarse);
    if (store.m_bFpnOff == 0) {
        result = std::clamp<int64_t>(result - fpn + 100, 0, std::numeric_limits<int32_t>::max());
    }
    return static_cast<int32_t>(result);
}

inline int32_t Classic(const CTrimStore& store, const TrimChip& trim, int g, uint8_t hb, uint8_t lb,
                       int32_t lowGain, int32_t& code) {
    const auto& kb = trim.Kb[g];
    double v = kb[0] * hb + kb[1];
    if (hb >= 128) {
        v = v + kb[3];
    }
    // Trunc may return the int32 maximum, so lb is added in 64 bits.
    const int64_t b = int64_t{Trunc(v)} + lb;
    const int32_t c = Trunc(((b - 127) * kb[2]) * (1 - hb / 400.0) * 0.0625 + v);
    const double fpn = lowGain != 0 ? trim.Fpn_lg[g] : trim.Fpn_hg[g];
    return Compose(store, hb, lb, c, Trunc(fpn), code);
}

inline int32_t V2(const CTrimStore& store, const TrimChip& trim, int g, uint8_t hb, uint8_t lb,
                  int32_t lowGain, int32_t& code) {
    const auto& kb = trim.Kb[g];
    const double m = kb[4] * 0.0033;
    double s = kb[0];
    double o = kb[1];
    double k = kb[4];
    if (hb < 16) {
        o = kb[5] * 0.5 + kb[1];
        k = kb[4] + kb[5] * 0.1;
    } else if (hb >= 128) {
        s = kb[2];
        o = kb[3];
    }
    const double v = hb * s + o;
    const int64_t b = int64_t{Trunc(v)} + lb;
    const int32_t w = GainWeight(hb);
    const int32_t c = Trunc(((k - w * m) * (b - 128)) / 12 + v);
    const double fpn = lowGain != 0 ? trim.Fpn_lg[g] : trim.Fpn_hg[g];
    return Compose(store, hb, lb, c, Trunc(fpn), code);
}

inline int32_t V2Int(const CTrimStore& store, const TrimChip& trim, int g, uint8_t hb, uint8_t lb,
                     int32_t lowGain, int32_t& code) {
    const auto& kb = trim.KbInt[g];
    int64_t s = kb[0];
    int64_t o = kb[1];
    int64_t k = kb[4];
    if (hb < 16) {
        o = kb[1] + kb[5] / 2;
        k = kb[4] + kb[5] / 10;
    } else if (hb >= 128) {
        s = kb[2];
        o = kb[3];
    }
    // Each division truncates on its own, so o = -100 adds nothing. With s = 32767, hb = 53, lb =
    // 64, k = 1536: r = 53 and t = 247 * -11 * 1536 / 460800 = -9.
    const int64_t r = (s * hb) / 32767 + o / 128;
    const int64_t w = GainWeight(hb);
    const int64_t t = ((300 - w) * (lb + r - 128) * k) / 460800;
    const int32_t fpn = lowGain != 0 ? trim.FpnLgInt[g] : trim.FpnHgInt[g];
    return Compose(store, hb, lb, r + t, fpn, code);
}

inline int32_t CorrectPixel(const CTrimStore& store, int32_t col, uint8_t hb, uint8_t lb,
                            int32_t width, int32_t chip, int32_t lowGain, int32_t& code) {
    // Other widths pair neighbouring columns on one row: 12 and 13 both use row 6.
    const int g = width == 12 ? col : col / 2;
    // A negative col needs its own test, because -1 / 2 is 0 and would pass as row 0.
    if (chip < 1 || chip > kTrimChips || col < 0 || g >= kTrimColumns) {
        code = 0;
        return 0;
    }
    const TrimChip& trim = store.m_chips[chip - 1];
    if (trim.Version != 2) {
        return Classic(store, trim, g, hb, lb, lowGain, code);
    }
    if (store.m_bEepromTrim) {
        return V2Int(store, trim, g, hb, lb, lowGain, code);
    }
    return V2(store, trim, g, hb, lb, lowGain, code);
}

}  // namespace sorvain::reference
