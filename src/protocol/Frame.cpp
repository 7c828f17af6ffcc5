/*
 * Lays out outgoing command frames in a 64-byte packet and computes their checksum.
 */
#include "protocol/Frame.h"

#include <algorithm>

namespace sorvain {

uint8_t FrameChecksum(uint8_t cmd, uint8_t len, uint8_t type, std::span<const uint8_t> data) {
    unsigned sum = cmd + len + type;
    for (uint8_t b : data)
        sum += b;
    const auto checksum = static_cast<uint8_t>(sum & 0xFF);
    return checksum == kFrameTerminator ? 0x18 : checksum;
}

void BuildFrame(Packet& tx, uint8_t cmd, uint8_t type, std::span<const uint8_t> data) {
    // Data beyond 57 bytes is dropped: with len at 58 the checksum sits at byte 61 and the
    // terminators at 62 and 63, the packet's last two bytes.
    const size_t dataLen = std::min<size_t>(data.size(), kMaxFrameLen - 1);
    const auto len = static_cast<uint8_t>(dataLen + 1);
    tx.fill(0);
    tx[0] = kFrameStart;
    tx[1] = cmd;
    tx[2] = len;
    tx[3] = type;
    std::copy_n(data.begin(), dataLen, tx.begin() + 4);
    tx[3 + len] = FrameChecksum(cmd, len, type, data.first(dataLen));
    tx[4 + len] = kFrameTerminator;
    tx[5 + len] = kFrameTerminator;
}

}  // namespace sorvain
