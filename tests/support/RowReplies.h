#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "protocol/Catalogue.h"
#include "protocol/ExchangeState.h"

namespace sorvain::test {

// The two raw bytes of one pixel as the chip reports them.
struct RawPixel {
    uint8_t lb = 0;
    uint8_t hb = 0;
};

// One image-row reply. Remapped types (0x09, 0x0A) carry the chip index in byte 5 and the row
// in byte 6, pixels from byte 7; every other type carries the row in byte 5, pixels from byte 6.
// Each pixel is its low byte, then its high byte.
inline Packet RowReply(uint8_t type, int chipIndex, int row, const std::vector<RawPixel>& pixels) {
    Packet reply{};
    reply[2] = kCmdImage;
    reply[4] = type;
    size_t at = 6;
    if (type == kTypeRemapped12 || type == kTypeRemapped24) {
        reply[5] = static_cast<uint8_t>(chipIndex);
        reply[6] = static_cast<uint8_t>(row);
        at = 7;
    } else {
        reply[5] = static_cast<uint8_t>(row);
    }
    for (const RawPixel& pixel : pixels) {
        reply[at++] = pixel.lb;
        reply[at++] = pixel.hb;
    }
    return reply;
}

// What a CaptureFrame frame asks for: the chip index, the width and the reply type.
struct FrameRequest {
    int chipIndex = 0;
    int width = 12;
    uint8_t type = 0;
};

// The request carried by a written frame, or nothing when it is not a CaptureFrame.
inline std::optional<FrameRequest> AsFrameRequest(const Packet& frame) {
    if (frame[1] != kCmdImage || frame[2] != 0x0C)
        return std::nullopt;
    const uint8_t type = frame[3];
    if (type == kTypeRemapped12 || type == kTypeRemapped24)
        return FrameRequest{frame[4], type == kTypeRemapped12 ? 12 : 24, type};
    const uint8_t low = type & 0x0F;
    if (low != 0x02 && low != 0x08)
        return std::nullopt;
    return FrameRequest{type >> 4, low == 0x02 ? 12 : 24, type};
}

// The row replies of a whole frame (or its first `rows` rows): pixel i of row r of the chip
// comes from raw(chip number, r, i).
inline std::vector<Packet> FrameReplies(const FrameRequest& request,
                                        const std::function<RawPixel(int, int, int)>& raw,
                                        int rows = -1) {
    const int count = rows < 0 ? request.width : rows;
    std::vector<Packet> replies;
    for (int r = 0; r < count; ++r) {
        std::vector<RawPixel> pixels;
        for (int i = 0; i < request.width; ++i)
            pixels.push_back(raw(request.chipIndex + 1, r, i));
        replies.push_back(RowReply(request.type, request.chipIndex, r, pixels));
    }
    return replies;
}

}  // namespace sorvain::test
