/*
 * Converts between a chip's EEPROM image and the checked blocks it travels in, and files received
 * replies into their slots. Both directions use the same sum over the content bytes.
 */
#include "calibration/EepromBlocks.h"

#include <algorithm>

namespace sorvain {

namespace {
constexpr int kBlockNumberByte = 7;
constexpr int kBlockDataByte = 8;
}  // namespace

uint8_t EepromBlockSum(const EepromBlock& block) {
    uint8_t sum = 0;
    for (int i = 0; i < kEepromBlockContent; ++i) {
        // The sum wraps at 256: 51 bytes of 10 add up to 510, which leaves 254.
        sum = static_cast<uint8_t>(sum + block[i]);
    }
    return sum;
}

EepromBlocks EepromBlocksOf(std::span<const uint8_t, kEepromImageUsed> image) {
    EepromBlocks blocks{};
    for (int b = 0; b < kEepromBlockCount; ++b) {
        std::copy_n(image.begin() + b * kEepromBlockContent, kEepromBlockContent,
                    blocks[b].begin());
        blocks[b][kEepromBlockContent] = EepromBlockSum(blocks[b]);
    }
    return blocks;
}

EepromReply StoreEepromReply(std::span<const uint8_t, 64> rxData, EepromBlocks& blocks) {
    const int number = rxData[kBlockNumberByte];
    // The number comes from an unsigned byte, so it cannot be negative and the upper bound alone
    // protects the array access.
    if (number >= kEepromBlockCount) {
        return {EepromReplyStatus::Dropped, number};
    }
    EepromBlock& block = blocks[number];
    std::copy_n(rxData.begin() + kBlockDataByte, kEepromBlockSize, block.begin());
    const bool sumMatches = EepromBlockSum(block) == block[kEepromBlockContent];
    return {sumMatches ? EepromReplyStatus::Stored : EepromReplyStatus::ParityError, number};
}

}  // namespace sorvain
