#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "calibration/TrimStore.h"

namespace sorvain {

enum class CorrectionForm : uint8_t { Classic, V2, V2Int };

// Version-2 chips use the six coefficient form, in integers when the trim came from EEPROM.
inline CorrectionForm FormOf(const CTrimStore& store, const TrimChip& trim) {
    if (trim.Version != 2) {
        return CorrectionForm::Classic;
    }
    return store.m_bEepromTrim ? CorrectionForm::V2Int : CorrectionForm::V2;
}

// What the correction of one coefficient row and hb needs whatever lb is: the offset C is then
// a few operations on base + lb.
struct HbTerms {
    double scale = 0;     // classic: the taper over 16; six doubles: k - w m
    double estimate = 0;  // v of the double forms
    int64_t gain = 0;     // integer form: (300 - w) k
    int64_t base = 0;     // Trunc(v) - 127 (classic), Trunc(v) - 128, or r - 128 (integer form)
    int32_t offset = 0;   // integer form: r
    // The double forms: for every lb the sum stays inside int32, so it converts without
    // saturation, and the classic taper's 1/16 folds in exactly. Otherwise the full kernel runs.
    bool plain = false;
};

HbTerms HbTermsOf(const TrimChip& trim, CorrectionForm form, uint32_t g, int32_t hb);

// What one hb of coefficient row g gives for every lb: the value before the FPN step (0..4095)
// in the low 12 bits, the consistency code above them; kUnknownResult until first worked out.
using LbResults = std::array<uint16_t, 256>;
inline constexpr uint16_t kUnknownResult = 0xFFFF;

// The terms and results of one chip in one form: a (g, hb) gets its terms when first met, each
// of its lb its result when first met. The slab of results is left unwritten until then, so the
// pages of hb values no frame shows are never touched.
struct ChipTerms {
    explicit ChipTerms(CorrectionForm f);

    CorrectionForm form;
    std::array<bool, kTrimColumns * 256> filled{};  // (g, hb) at g * 256 + hb
    std::array<HbTerms, kTrimColumns * 256> terms;
    std::unique_ptr<LbResults[]> results;
};

// The terms of chip 1..4 in the given form; a change of form starts them anew.
inline ChipTerms& TermsOf(const CTrimStore& store, int32_t chip, CorrectionForm form) {
    std::unique_ptr<ChipTerms>& terms = store.m_correctionTerms.chips[chip - 1];
    if (!terms || terms->form != form) [[unlikely]] {
        terms = std::make_unique<ChipTerms>(form);
    }
    return *terms;
}

}  // namespace sorvain
