#pragma once

#include <string>
#include <vector>

#include "protocol/Transport.h"

namespace sorvain {

// An interface of the instrument: its attributes could be read and name its vendor and product.
bool IsInstrument(const HidInterfaceInfo& info);
// The interface asked for by its path or its serial number; an empty choice takes any.
bool IsChosen(const HidInterfaceInfo& info, const std::string& choice);
// What to do about an interface this user may not open.
std::string AccessDeniedText(const std::string& path);

enum class InterfaceAccess { Opens, Denied, Fails };

struct InstrumentListing {
    HidInterfaceInfo info;
    InterfaceAccess access = InterfaceAccess::Fails;
};

// Every interface of the instrument in system order.
std::vector<HidInterfaceInfo> FindInstruments(Transport& transport);

// Every interface of the instrument in system order, each tried by opening and closing it.
std::vector<InstrumentListing> ListInstruments(Transport& transport);

}  // namespace sorvain
