#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "calibration/CorrectionCache.h"
#include "calibration/EepromBlocks.h"

namespace sorvain {

inline constexpr int kTrimChips = 4;
inline constexpr int kTrimColumns = 12;  // coefficient columns per chip
inline constexpr int kTrimCoefficients = 6;
inline constexpr int kMaxTrimTokens = 640;

using TrimRows = std::array<std::array<double, kTrimCoefficients>, kTrimColumns>;
using TrimRowsInt = std::array<std::array<int32_t, kTrimCoefficients>, kTrimColumns>;
using TrimColumns = std::array<double, kTrimColumns>;
using TrimColumnsInt = std::array<int32_t, kTrimColumns>;

inline constexpr TrimRows UnitTrimRows() {
    TrimRows rows{};
    for (auto& row : rows) {
        row[0] = 1.0;
    }
    return rows;
}

// The calibration of one chip.
struct TrimChip {
    TrimRows Kb = UnitTrimRows();
    TrimColumns Fpn_lg{};
    TrimColumns Fpn_hg{};
    int32_t Rampgen = 0x88;
    int32_t Range = 0x0F;
    int32_t AutoV20_lg = 8;
    int32_t AutoV20_hg = 10;
    int32_t AutoV15 = 8;
    int32_t Version = 0;          // 2: six coefficients per row
    TrimColumns Temp_calib{1.0};  // [0] slope, [1] offset
    // Filled from EEPROM only; they hold 16-bit values.
    TrimRowsInt KbInt{};
    TrimColumnsInt FpnLgInt{};
    TrimColumnsInt FpnHgInt{};
    std::string ChipName;
    std::array<uint8_t, 256> EepromImage{};
    int32_t EepromCursor = 0;
};

// The trim of up to four chips, filled once from trim.dat or from the chips' EEPROM and
// read by the pixel correction, the settings transfer and the temperature readout.
class CTrimStore {
  public:
    // trim.dat. Nonzero when the file could be read; it is read whole and closed again. Only a
    // regular file of at most 1 MiB is read; anything else sets m_fileRefusal.
    int32_t ReadTrimFile(const std::string& path);
    // Splits file text (up to a zero byte) into m_tokens: at most 640, and text after the last
    // separator is no token.
    void TokenizeTrimText(std::string_view text);
    void ParseTrimFile();
    void ParseChipSection();
    // The new m_tokenIndex; the token was read when it is not above m_tokenCount.
    int32_t NextToken();
    void ReadHexField(int32_t TrimChip::*field);

    // EEPROM; chipIndex 0..3, other indexes are ignored
    void StoreEepromBlocks(int chipIndex, const EepromBlocks& blocks);
    // Returns the chip ID, the text the caller keeps as g_strChipId.
    std::string DecodeEepromImage(int chipIndex);

    std::array<std::string, kMaxTrimTokens> m_tokens;
    int32_t m_tokenIndex = 0;
    int32_t m_tokenCount = 0;
    std::string m_token;
    int32_t m_bFpnOff = 0;
    bool m_bEepromTrim = false;
    std::array<TrimChip, kTrimChips> m_chips;
    TrimChip* m_pCurChip = nullptr;
    int32_t m_nChipsParsed = 0;
    int32_t m_bFileOpen = 0;
    std::string m_fileRefusal;  // why the last ReadTrimFile refused an existing path

    // The correction keeps terms derived from each chip's Kb and KbInt rows. Parsing and the
    // EEPROM decode drop them; whoever changes those rows by hand after a correction calls this.
    // A store corrects on one thread at a time: the terms are built on first use.
    void TrimChanged() { m_correctionTerms.Clear(); }
    mutable CorrectionCache m_correctionTerms;

  private:
    bool TokenRead(int32_t index) const { return index <= m_tokenCount; }
};

}  // namespace sorvain
