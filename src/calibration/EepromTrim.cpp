/*
 * Turns received EEPROM blocks into a chip's trim. StoreEepromBlocks joins the block contents into
 * the chip's image, and DecodeEepromImage then reads that image from front to back into the trim
 * fields. Decoding uses a running cursor, so the order of the reads is the layout.
 */
#include <algorithm>

#include "calibration/TrimStore.h"

namespace sorvain {

namespace {

constexpr int kCoefficientsAt = 3;
constexpr int kFpnAt = 147;
constexpr int kRegistersAt = 195;
constexpr int kTemperatureAt = 200;
constexpr double kTemperatureScale = 0.0078125;  // the EEPROM keeps temperature x 128

bool ValidChipIndex(int chipIndex) {
    return chipIndex >= 0 && chipIndex < kTrimChips;
}

// Reads the image from EepromCursor on; every value but the chip number is big-endian.
class ImageReader {
  public:
    // The cursor lives in the chip and outlasts the reader, so it is reset here to let a second
    // decode start at byte 0.
    explicit ImageReader(TrimChip& chip) : m_chip(chip) { m_chip.EepromCursor = 0; }

    uint8_t Byte() { return m_chip.EepromImage[m_chip.EepromCursor++]; }

    int16_t Signed16() {
        // Separate statements fix the order of the two reads, which a single expression would
        // leave open. Bytes 0xFF and 0x80 give 0xFF80, that is -128.
        const unsigned high = Byte();
        const unsigned low = Byte();
        return static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));
    }

  private:
    TrimChip& m_chip;
};

}  // namespace

void CTrimStore::StoreEepromBlocks(int chipIndex, const EepromBlocks& blocks) {
    if (!ValidChipIndex(chipIndex)) {
        return;
    }
    auto out = m_chips[chipIndex].EepromImage.begin();
    for (const EepromBlock& block : blocks) {
        // Copies the content without the check byte, and out carries the position on, so the next
        // block's content follows directly.
        out = std::copy_n(block.begin(), kEepromBlockContent, out);
    }
}

std::string CTrimStore::DecodeEepromImage(int chipIndex) {
    if (!ValidChipIndex(chipIndex)) {
        return {};
    }
    TrimChip& chip = m_chips[chipIndex];
    ImageReader image(chip);

    const unsigned numberLow = image.Byte();
    const unsigned numberHigh = image.Byte();
    const char letter = static_cast<char>(image.Byte());
    static_assert(kCoefficientsAt == 3, "number (2 bytes) and letter come first");
    // The number is stored low byte first: bytes 44 and 1 after each other give 44 + 256 = 300,
    // written behind the letter.
    chip.ChipName = letter + std::to_string(numberLow + 256 * numberHigh);

    for (auto& row : chip.KbInt) {
        for (int32_t& k : row) {
            k = image.Signed16();
        }
    }
    static_assert(kCoefficientsAt + kTrimColumns * kTrimCoefficients * 2 == kFpnAt);
    for (int c = 0; c < kTrimColumns; ++c) {
        chip.FpnLgInt[c] = image.Signed16();
        chip.FpnHgInt[c] = image.Signed16();
    }
    static_assert(kFpnAt + kTrimColumns * 4 == kRegistersAt);
    chip.Rampgen = image.Byte();
    chip.Range = image.Byte();
    chip.AutoV20_lg = image.Byte();
    chip.AutoV20_hg = image.Byte();
    chip.AutoV15 = image.Byte();
    static_assert(kRegistersAt + 5 == kTemperatureAt);
    // A stored 3200 becomes 25.0.
    chip.Temp_calib[0] = image.Signed16() * kTemperatureScale;
    chip.Temp_calib[1] = image.Signed16() * kTemperatureScale;
    static_assert(kTemperatureAt + 4 == kEepromImageUsed);

    // This flag covers the whole store: together with version 2 it makes FormOf choose the integer
    // form, which reads the KbInt and integer FPN values filled above.
    m_bEepromTrim = true;
    chip.Version = 2;
    TrimChanged();
    return chip.ChipName;
}

}  // namespace sorvain
