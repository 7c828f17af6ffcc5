/*
 * Works out the part of the pixel correction that depends on the coefficient row and hb but not on
 * lb, and manages the cache that holds it. HbTermsOf picks one of three forms; each selects its
 * coefficients by the range of hb, then derives the estimate, the base to which lb is added, and
 * the factor applied to that sum.
 */
#include "calibration/CorrectionTerms.h"

#include <cmath>

#include "calibration/CorrectionArithmetic.h"

namespace sorvain {

using correction::GainWeight;
using correction::Trunc;
using correction::TruncatesPlainly;

// Defined here, where ChipTerms is complete, because the cache's header only declares it and
// unique_ptr needs the full type to delete it.
CorrectionCache::CorrectionCache() = default;
CorrectionCache::~CorrectionCache() = default;
CorrectionCache::CorrectionCache(const CorrectionCache&) {}
CorrectionCache& CorrectionCache::operator=(const CorrectionCache&) {
    // The terms held so far came from the trim being overwritten, so they must go even though
    // nothing is copied.
    Clear();
    return *this;
}

void CorrectionCache::Clear() {
    for (auto& chip : chips) {
        chip.reset();
    }
}

namespace {

// The sum at both ends of lb; it is monotonic in lb, so every lb between stays inside too.
template <typename Sum>
bool PlainForEveryLb(const HbTerms& t, Sum sum) {
    return std::isfinite(t.scale) && std::isfinite(t.estimate) &&
           TruncatesPlainly(sum(static_cast<double>(t.base))) &&
           TruncatesPlainly(sum(static_cast<double>(t.base + 255)));
}

HbTerms Classic(const TrimRows::value_type& kb, int32_t hb) {
    HbTerms t;
    double v = kb[0] * hb + kb[1];
    if (hb >= 128) {
        v = v + kb[3];
    }
    t.estimate = v;
    // Widened before subtracting, since Trunc can return the lowest int32. For v = 100.7 the base
    // is 100 - 127 = -27, so lb = 27 gives x = 0.
    t.base = int64_t{Trunc(v)} - 127;
    t.scale = correction::kClassicTaper[hb] * 0.0625;
    // Scaling by 1/16 commutes with rounding while the products stay clear of the subnormal and
    // overflow ranges: any nonzero x kb2 is at least |kb2| and at most 2^32 |kb2|.
    const double slope = std::fabs(kb[2]);
    const bool scalesExactly = slope == 0 || (slope >= 0x1p-900 && slope <= 0x1p900);
    t.plain = scalesExactly &&
              PlainForEveryLb(t, [&](double x) { return (x * kb[2]) * t.scale + t.estimate; });
    return t;
}

HbTerms V2(const TrimRows::value_type& kb, int32_t hb) {
    HbTerms t;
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
    t.estimate = v;
    t.base = int64_t{Trunc(v)} - 128;
    // The weight grows at half rate above 128: hb = 200 weighs 200 - 72 + 36 = 164, so the scale
    // is k - 164 m.
    t.scale = k - GainWeight(hb) * m;
    t.plain = PlainForEveryLb(t, [&](double x) { return (t.scale * x) / 12 + t.estimate; });
    return t;
}

HbTerms V2Int(const TrimRowsInt::value_type& kb, int32_t hb) {
    HbTerms t;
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
    // Each quotient is cut toward zero on its own, so the two divisions cannot be merged. With s =
    // 16384, hb = 100 and o = 1280, r is 50 + 10 = 60 and the base is -68.
    const int64_t r = (s * hb) / 32767 + o / 128;
    t.offset = static_cast<int32_t>(r);
    t.base = r - 128;
    t.gain = (300 - int64_t{GainWeight(hb)}) * k;
    t.plain = true;
    return t;
}

}  // namespace

HbTerms HbTermsOf(const TrimChip& trim, CorrectionForm form, uint32_t g, int32_t hb) {
    switch (form) {
        case CorrectionForm::V2:
            return V2(trim.Kb[g], hb);
        case CorrectionForm::V2Int:
            return V2Int(trim.KbInt[g], hb);
        case CorrectionForm::Classic:
            break;
    }
    return Classic(trim.Kb[g], hb);
}

// One row of 256 results for each (g, hb). A row's contents are indeterminate until its filled
// flag is set, so the flag must be tested first.
ChipTerms::ChipTerms(CorrectionForm f)
    : form(f), results(std::make_unique_for_overwrite<LbResults[]>(kTrimColumns * 256)) {}

}  // namespace sorvain
