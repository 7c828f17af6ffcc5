#pragma once

#include <array>
#include <cstdint>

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

struct ChipTerms {
    CorrectionForm form;
    std::array<HbTerms, kTrimColumns * 256> terms;  // coefficient row g, hb at g * 256 + hb
};

// Builds the terms of chip 1..4 in the given form into the store's cache.
const ChipTerms& BuildTerms(const CTrimStore& store, int32_t chip, CorrectionForm form);

// The terms of chip 1..4 in the given form, built on first use.
inline const ChipTerms& TermsOf(const CTrimStore& store, int32_t chip, CorrectionForm form) {
    const ChipTerms* terms = store.m_correctionTerms.chips[chip - 1].get();
    if (terms != nullptr && terms->form == form) [[likely]] {
        return *terms;
    }
    return BuildTerms(store, chip, form);
}

}  // namespace sorvain
