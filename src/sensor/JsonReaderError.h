#pragma once

#include <string>

namespace sorvain {

// The JSON reader's first complaint, "* Line L, Column C\n  What.\n", as "line L, column C: what",
// for the refusal of a file the user wrote (a regions file, a protocol).
std::string JsonReaderError(const std::string& errors);

}  // namespace sorvain
