// Decodes arbitrary EEPROM images and corrects pixels with them through the integer form,
// where large coefficients stretch the gain product.
#include <algorithm>
#include <cstdint>

#include "FuzzCheck.h"
#include "calibration/EepromBlocks.h"
#include "calibration/PixelCorrection.h"
#include "calibration/TrimStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sorvain::EepromBlocks blocks{};
    // Dividing by kEepromBlockContent picks the block and the remainder picks the byte, so the
    // slot after the content, where the block's sum sits, stays zero. Input past the image is
    // ignored, and a short input leaves zeros.
    for (size_t i = 0; i < size && i < sorvain::kEepromImageUsed; ++i) {
        blocks[i / sorvain::kEepromBlockContent][i % sorvain::kEepromBlockContent] = data[i];
    }
    sorvain::CTrimStore store;
    // The store counts chips from 0 while CorrectPixel counts from 1, so index 1 here is the chip
    // passed as 2 below.
    store.StoreEepromBlocks(1, blocks);
    store.DecodeEepromImage(1);
    Check(store.m_chips[1].Version == 2 && store.m_bEepromTrim);
    Check(store.m_chips[1].EepromCursor == sorvain::kEepromImageUsed);

    for (int32_t col : {0, 11}) {
        for (int hb = 0; hb < 256; ++hb) {
            for (int lb : {0, 1, 127, 128, 254, 255}) {
                // Starts outside 0..8, so a path that leaves the code unset traps.
                int32_t code = -1;
                const int32_t value =
                    sorvain::CorrectPixel(store, col, static_cast<uint8_t>(hb),
                                          static_cast<uint8_t>(lb), 12, 2, hb & 1, code);
                Check(code >= 0 && code <= 8 && value >= 0);
            }
        }
    }
    return 0;
}
