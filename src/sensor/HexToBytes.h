#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sorvain {

// Hex-digit pairs to bytes, as the drop-down lists' item texts are read: '0'-'9', 'A'-'F' and
// 'a'-'f' are their digit value, a blank is 0x20 and anything else 0x10; each pair gives
// (first << 4) | second cut to eight bits; an odd last character is ignored.
std::vector<uint8_t> HexToBytes(std::string_view text);

// The value a binning list item stands for: the second byte of its text ("0x0f" gives 15).
int32_t BinningItemValue(std::string_view itemText);

}  // namespace sorvain
