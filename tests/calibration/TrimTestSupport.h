#pragma once

#include <string_view>
#include <tuple>

#include "calibration/TrimStore.h"

namespace sorvain::test {

inline auto Fields(const TrimChip& c) {
    return std::tie(c.Kb, c.Fpn_lg, c.Fpn_hg, c.Rampgen, c.Range, c.AutoV20_lg, c.AutoV20_hg,
                    c.AutoV15, c.Version, c.Temp_calib, c.KbInt, c.FpnLgInt, c.FpnHgInt, c.ChipName,
                    c.EepromImage, c.EepromCursor);
}

inline bool SameTrim(const TrimChip& a, const TrimChip& b) {
    return Fields(a) == Fields(b);
}

// A store filled from trim.dat text, as ReadTrimFile and ParseTrimFile would fill it.
inline void LoadTrimText(CTrimStore& store, std::string_view text) {
    store.m_bFileOpen = 1;
    store.TokenizeTrimText(text);
    store.ParseTrimFile();
}

}  // namespace sorvain::test
