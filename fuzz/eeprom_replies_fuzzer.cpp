// Files a stream of arbitrary EEPROM replies (64 bytes each) as the parameters page does, handing
// each chip's blocks to the trim store once all four arrived, and checks that a reply only ever
// touches the block it names.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "FuzzCheck.h"
#include "calibration/EepromBlocks.h"
#include "calibration/PixelCorrection.h"
#include "calibration/TrimStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvain;
    CTrimStore store;
    EepromBlocks blocks{};
    unsigned arrived = 0;
    int chip = 0;
    for (size_t at = 0; at < size; at += 64) {
        std::array<uint8_t, 64> reply{};
        std::copy_n(data + at, std::min<size_t>(size - at, 64), reply.begin());
        const EepromBlocks before = blocks;
        const EepromReply filed = StoreEepromReply(reply, blocks);
        Check(filed.block == reply[7]);
        for (int b = 0; b < kEepromBlockCount; ++b)
            Check(b == filed.block || blocks[b] == before[b]);
        if (filed.status == EepromReplyStatus::Dropped) {
            Check(filed.block >= kEepromBlockCount);
            continue;
        }
        const bool sumMatches =
            EepromBlockSum(blocks[filed.block]) == blocks[filed.block][kEepromBlockContent];
        Check(sumMatches == (filed.status == EepromReplyStatus::Stored));
        arrived |= 1u << filed.block;
        if (arrived != 0x0F)
            continue;
        store.StoreEepromBlocks(chip, blocks);
        store.DecodeEepromImage(chip);
        Check(store.m_chips[chip].Version == 2 && store.m_bEepromTrim);
        for (uint8_t hb : {0, 127, 128, 255}) {
            int32_t code = -1;
            CorrectPixel(store, 11, hb, 0xFF, 12, chip + 1, hb & 1, code);
            Check(code >= 0 && code <= 8);
        }
        arrived = 0;
        chip = (chip + 1) % kTrimChips;
    }
    return 0;
}
