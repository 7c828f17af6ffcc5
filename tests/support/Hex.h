#pragma once

#include <string>

#include "protocol/ExchangeState.h"
#include "protocol/ReplyScript.h"

namespace sorvain::test {

// A packet from hex pairs ("AA 01 ..."), zero-padded.
inline Packet P(const std::string& hex) {
    return ParseReplyScript(hex).replies.at(0);
}

// The used bytes of a frame, up to its second terminator, as upper-case hex.
inline std::string FrameHex(const Packet& p) {
    const size_t end = std::min<size_t>(64, p[2] + 6u);
    return FormatReportLine(std::span<const uint8_t>(p.data(), end));
}

}  // namespace sorvain::test
