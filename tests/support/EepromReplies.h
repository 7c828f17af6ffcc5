#pragma once

#include <algorithm>

#include "calibration/EepromBlocks.h"
#include "protocol/Catalogue.h"
#include "protocol/ExchangeState.h"

namespace sorvain::test {

// One EEPROM reply as the instrument sends it: command 0x04, type 0x2D, the block number in
// byte 7 and the block's 52 bytes (content, then check byte) from byte 8.
inline Packet EepromBlockReply(int blockNumber, const EepromBlock& block) {
    Packet rx{};
    rx[2] = kCmdQuery;
    rx[4] = kTypeEepromTrim;
    rx[7] = static_cast<uint8_t>(blockNumber);
    std::copy(block.begin(), block.end(), rx.begin() + 8);
    return rx;
}

}  // namespace sorvain::test
