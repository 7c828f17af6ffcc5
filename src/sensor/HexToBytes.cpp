/*
 * Turns character pairs into bytes without ever failing, and reads a binning value from such a
 * text.
 */
#include "sensor/HexToBytes.h"

namespace sorvain {
namespace {

unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c == ' ')
        return 0x20;
    return 0x10;
}

}  // namespace

std::vector<uint8_t> HexToBytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // In "0x0f" the pair "0x" gives 0x10 and "0f" gives 0x0f. As a first character, a blank or a
    // non-digit is shifted out of the byte and counts as 0.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>((DigitValue(text[i]) << 4) | DigitValue(text[i + 1])));
    return bytes;
}

int32_t BinningItemValue(std::string_view itemText) {
    const std::vector<uint8_t> bytes = HexToBytes(itemText);
    // A text shorter than four characters gives 0.
    return bytes.size() > 1 ? bytes[1] : 0;
}

}  // namespace sorvain
