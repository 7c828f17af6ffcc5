#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvain {

// Text from a file made fit to show in a message or status line: printable ASCII stays, every
// other byte reads \xHH, so a NUL, an escape sequence or a stray 0xFF never reaches a terminal.
// Beyond limit bytes of the input the rest is left out and "..." ends the text.
std::string PrintableText(std::string_view text, size_t limit = std::string_view::npos);

}  // namespace sorvain
