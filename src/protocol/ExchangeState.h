#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sorvain {

using Packet = std::array<uint8_t, 64>;

// The state of the command exchange that every layer above reads: the one command buffer, the
// send flags, the last reply and what the decoder noted about it, and the device flags.
struct ExchangeState {
    Packet TxData{};
    int32_t GraphicFlag = 0;
    int32_t TrimFlag = 0;
    uint8_t MoreRows = 0;
    Packet RxData{};
    uint8_t ReplyType = 0;
    uint8_t ReplyTypeLow = 0;
    int32_t ReplyChip = 0;
    std::string FwVersionText;
    int32_t DeviceAttached = 0;
    // Failures counted for whoever must tell a clean run from one that was not: failed or
    // timed-out reads and writes, and error replies of the instrument.
    int32_t LinkFailures = 0;
    int32_t ErrorReplies = 0;
    // How the link was last lost ("timed out", "removed or failed", ...), for the messages that
    // name what a capture could not take.
    std::string LinkLost;
    uint8_t DeviceFound = 0;
};

}  // namespace sorvain
