/*
 * Escapes text byte by byte for display, cutting the input before it is escaped.
 */
#include "protocol/PrintableText.h"

namespace sorvain {

std::string PrintableText(std::string_view text, size_t limit) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The limit counts input bytes, not shown characters: with limit 2, the three bytes 'a', line
    // feed, 'b' show as a\x0A...
    const bool cut = text.size() > limit;
    if (cut)
        text = text.substr(0, limit);
    std::string shown;
    shown.reserve(text.size() + (cut ? 3 : 0));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0x0F];
        }
    }
    if (cut)
        shown += "...";
    return shown;
}

}  // namespace sorvain
