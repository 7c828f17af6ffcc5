#pragma once

#include <array>
#include <cstdint>

#include "protocol/ExchangeState.h"

namespace sorvain {

// The most pixel bytes a row reply carries: 24 (lb, hb) pairs.
inline constexpr int kRowRawBytes = 48;

// One image row as the decoder hands it over.
struct RowReply {
    int chip = 0;           // 1..4 as the reply names it (may be out of range; the consumer checks)
    int row = 0;            // as the reply names it
    int width = 0;          // 12 or 24; 0 when the type does not say (the previous row's width)
    uint8_t type = 0;       // byte 4 of the reply
    bool remapped = false;  // the chip-indexed form, corrected with the first chip's trim
    std::array<uint8_t, kRowRawBytes> raw{};  // (lb, hb) pairs from column 0
};

// A reply of the query route, whole.
struct QueryReply {
    uint8_t type = 0;
    Packet bytes{};
};

// Row width carried by a row reply's type: 12, 24, or 0 when the type does not tell.
int RowWidthOf(uint8_t type);

}  // namespace sorvain
