#include "calibration/PixelCorrection.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "calibration/CorrectionArithmetic.h"
#include "calibration/CorrectionTerms.h"

namespace sorvain {

namespace {

using correction::kClassicTaper;
using correction::Trunc;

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

// Consistency check and result before the FPN step: the value (0..4095) in the low 12 bits, the
// code above them.
[[gnu::always_inline]] inline uint16_t Compose(uint8_t hb, uint8_t lb, int64_t offset) {
    const int64_t fine = std::clamp<int64_t>(lb + offset, 0, 255);
    const int64_t coarse = (hb & 0x0F) * 16 + 7;
    const int32_t code = ConsistencyCode(coarse - offset, coarse - fine);
    const int64_t result = (hb >> 4) * 256 + (code == 0 ? fine : coarse);
    return static_cast<uint16_t>(result | code << 12);
}

// The FPN step: fpnAdd is 100 less the FPN, or 0 with the step off.
[[gnu::always_inline]] inline int32_t Finish(uint16_t packed, int64_t fpnAdd, int32_t& code) {
    code = packed >> 12;
    return static_cast<int32_t>(
        std::clamp<int64_t>((packed & 0xFFF) + fpnAdd, 0, std::numeric_limits<int32_t>::max()));
}

// The offset C of one pixel from its hb's terms; the full kernel where those do not suffice.
[[gnu::always_inline]] inline int64_t ClassicOffset(const HbTerms& t, const TrimChip& trim,
                                                    uint32_t g, uint8_t hb, uint8_t lb) {
    const double x = static_cast<double>(t.base + lb);
    if (t.plain) [[likely]] {
        return static_cast<int32_t>((x * trim.Kb[g][2]) * t.scale + t.estimate);
    }
    return Trunc((x * trim.Kb[g][2]) * kClassicTaper[hb] * 0.0625 + t.estimate);
}

[[gnu::always_inline]] inline int64_t V2Offset(const HbTerms& t, uint8_t lb) {
    const double sum = (t.scale * static_cast<double>(t.base + lb)) / 12 + t.estimate;
    if (t.plain) [[likely]] {
        return static_cast<int32_t>(sum);
    }
    return Trunc(sum);
}

[[gnu::always_inline]] inline int64_t V2IntOffset(const HbTerms& t, uint8_t lb) {
    return t.offset + (t.gain * (t.base + lb)) / 460800;
}

// The value before the FPN step and the code of one pixel, from its hb's terms.
template <CorrectionForm Form>
[[gnu::always_inline]] inline uint16_t Packed(const HbTerms& t, const TrimChip& trim, uint32_t g,
                                              uint8_t hb, uint8_t lb) {
    int64_t offset = 0;
    if constexpr (Form == CorrectionForm::Classic) {
        offset = ClassicOffset(t, trim, g, hb, lb);
    } else if constexpr (Form == CorrectionForm::V2) {
        offset = V2Offset(t, lb);
    } else {
        offset = V2IntOffset(t, lb);
    }
    return Compose(hb, lb, offset);
}

// The row of (g, hb), its terms worked out and its results marked unknown the first time it is
// met: a few dozen operations and 512 bytes, where every lb's result used to be worked out.
[[gnu::noinline]] void Fill(ChipTerms& terms, const TrimChip& trim, uint32_t g, uint8_t hb) {
    const uint32_t at = g * 256 + hb;
    terms.terms[at] = HbTermsOf(trim, terms.form, g, hb);
    terms.results[at].fill(kUnknownResult);
    terms.filled[at] = true;
}

// The packed result of one pixel, worked out the first time its (g, hb, lb) is met.
template <CorrectionForm Form>
[[gnu::always_inline]] inline uint16_t ResultOf(ChipTerms& terms, const TrimChip& trim, uint32_t g,
                                                uint8_t hb, uint8_t lb) {
    const uint32_t at = g * 256 + hb;
    if (!terms.filled[at]) [[unlikely]] {
        Fill(terms, trim, g, hb);
    }
    uint16_t& result = terms.results[at][lb];
    if (result == kUnknownResult) [[unlikely]] {
        result = Packed<Form>(terms.terms[at], trim, g, hb, lb);
    }
    return result;
}

// What the FPN step adds in coefficient row g, in the form the variant keeps the FPN.
[[gnu::always_inline]] inline int64_t FpnAdd(const CTrimStore& store, const TrimChip& trim,
                                             CorrectionForm form, uint32_t g, int32_t lowGain) {
    if (store.m_bFpnOff != 0) {
        return 0;
    }
    if (form == CorrectionForm::V2Int) {
        return 100 - int64_t{(lowGain != 0 ? trim.FpnLgInt : trim.FpnHgInt)[g]};
    }
    return 100 - int64_t{Trunc((lowGain != 0 ? trim.Fpn_lg : trim.Fpn_hg)[g])};
}

// The coefficient row of a column; kTrimColumns and above lie outside the store, and so does a
// negative column, which wraps far above.
[[gnu::always_inline]] inline uint32_t CoefficientRow(int32_t col, int32_t width) {
    const auto column = static_cast<uint32_t>(col);
    return width == 12 ? column : column / 2;
}

// The chip's terms in this form with (g, hb) filled: kept apart from the per-pixel path.
[[gnu::noinline]] const ChipTerms& Prepared(const CTrimStore& store, int32_t chip,
                                            CorrectionForm form, uint32_t g, uint8_t hb,
                                            uint8_t lb) {
    ChipTerms& terms = TermsOf(store, chip, form);
    const TrimChip& trim = store.m_chips[chip - 1];
    switch (form) {
        case CorrectionForm::Classic:
            ResultOf<CorrectionForm::Classic>(terms, trim, g, hb, lb);
            break;
        case CorrectionForm::V2:
            ResultOf<CorrectionForm::V2>(terms, trim, g, hb, lb);
            break;
        case CorrectionForm::V2Int:
            ResultOf<CorrectionForm::V2Int>(terms, trim, g, hb, lb);
            break;
    }
    return terms;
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
    const CorrectionForm form = FormOf(store, trim);
    const ChipTerms* terms = store.m_correctionTerms.chips[chip - 1].get();
    const uint32_t at = g * 256 + hb;
    if (terms == nullptr || terms->form != form || !terms->filled[at] ||
        terms->results[at][lb] == kUnknownResult) [[unlikely]] {
        terms = &Prepared(store, chip, form, g, hb, lb);
    }
    const uint16_t packed = terms->results[at][lb];
    return Finish(packed, FpnAdd(store, trim, form, g, lowGain), code);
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
    const CorrectionForm form = FormOf(store, trim);
    ChipTerms& terms = TermsOf(store, chip, form);
    // Columns from the one whose coefficient row lies past the store on give 0s.
    const int32_t inStore = std::min(columns, width == 12 ? kTrimColumns : 2 * kTrimColumns);
    std::array<int64_t, kTrimColumns> fpnAdd;
    for (uint32_t g = 0; g < kTrimColumns; ++g) {
        fpnAdd[g] = FpnAdd(store, trim, form, g, lowGain);
    }
    // Column i reads coefficient row i >> shift: 1 in a 24-wide row.
    const auto correct = [&]<int shift, CorrectionForm Form>() {
        for (int32_t i = 0; i < inStore; ++i) {
            const auto g = static_cast<uint32_t>(i) >> shift;
            const uint16_t packed = ResultOf<Form>(terms, trim, g, raw[2 * i + 1], raw[2 * i]);
            values[i] = Finish(packed, fpnAdd[g], codes[i]);
        }
    };
    const auto inForm = [&]<int shift>() {
        switch (form) {
            case CorrectionForm::Classic:
                correct.template operator()<shift, CorrectionForm::Classic>();
                break;
            case CorrectionForm::V2:
                correct.template operator()<shift, CorrectionForm::V2>();
                break;
            case CorrectionForm::V2Int:
                correct.template operator()<shift, CorrectionForm::V2Int>();
                break;
        }
    };
    if (width == 12) {
        inForm.template operator()<0>();
    } else {
        inForm.template operator()<1>();
    }
    std::fill(values.begin() + inStore, values.begin() + columns, 0);
    std::fill(codes.begin() + inStore, codes.begin() + columns, 0);
}

}  // namespace sorvain
