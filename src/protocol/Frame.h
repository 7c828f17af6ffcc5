#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "protocol/ExchangeState.h"

namespace sorvain {

inline constexpr uint8_t kFrameStart = 0xAA;
inline constexpr uint8_t kFrameTerminator = 0x17;
inline constexpr int kMaxFrameLen = 58;  // the second terminator must stay inside 64 bytes

// Sum of command, length, type and data bytes modulo 256; a sum equal to the terminator is
// sent as 0x18 so that it cannot be mistaken for the end of the frame.
uint8_t FrameChecksum(uint8_t cmd, uint8_t len, uint8_t type, std::span<const uint8_t> data);

// Builds one frame into tx: start, command, length (type + data), type, data, checksum, two
// terminators; every other byte zero, whatever the buffer held before.
void BuildFrame(Packet& tx, uint8_t cmd, uint8_t type, std::span<const uint8_t> data);

inline void BuildFrame(Packet& tx, uint8_t cmd, uint8_t type, std::initializer_list<uint8_t> data) {
    BuildFrame(tx, cmd, type, std::span<const uint8_t>(data.begin(), data.size()));
}

}  // namespace sorvain
