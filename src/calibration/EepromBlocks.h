#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sorvain {

inline constexpr int kEepromBlockCount = 4;
inline constexpr int kEepromBlockContent = 51;  // content bytes; the check byte follows them
inline constexpr int kEepromBlockSize = 52;
inline constexpr int kEepromImageUsed = kEepromBlockCount * kEepromBlockContent;  // 204

using EepromBlock = std::array<uint8_t, kEepromBlockSize>;
// The type of g_EepromBlocks: the last four blocks received, whichever chip sent them.
using EepromBlocks = std::array<EepromBlock, kEepromBlockCount>;

// 8-bit sum of a block's content bytes; the device sends it as the block's last byte.
uint8_t EepromBlockSum(const EepromBlock& block);

// A chip's 204-byte image as the chip sends it: four blocks of 51 bytes, each with its check byte.
EepromBlocks EepromBlocksOf(std::span<const uint8_t, kEepromImageUsed> image);

enum class EepromReplyStatus {
    Stored,       // block written, check byte matches
    ParityError,  // block written anyway; the caller reports "Packet parity error!"
    Dropped,      // block number has no slot; nothing written
};

struct EepromReply {
    EepromReplyStatus status;
    int block;  // block number from the reply, also when dropped
};

// Files one EEPROM reply (type 0x2D): byte 7 is the block number, bytes 8..59 the block.
EepromReply StoreEepromReply(std::span<const uint8_t, 64> rxData, EepromBlocks& blocks);

}  // namespace sorvain
