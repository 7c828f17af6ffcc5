#pragma once

#include <string>

#include "protocol/InstrumentMatch.h"

namespace sorvain::cli {

// One line of `list`: path, serial number, manufacturer, product and access, separated by tabs;
// an empty field is "-".
std::string InstrumentLine(const InstrumentListing& listing);

}  // namespace sorvain::cli
