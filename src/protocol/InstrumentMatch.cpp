/*
 * Filters the transport's HID interfaces down to the instrument's own and, for a listing, tries
 * which of them can be opened.
 */
#include "protocol/InstrumentMatch.h"

namespace sorvain {

bool IsInstrument(const HidInterfaceInfo& info) {
    return info.attributesReadable && info.vendorId == kVendorId && info.productId == kProductId;
}

bool IsChosen(const HidInterfaceInfo& info, const std::string& choice) {
    return choice.empty() || info.path == choice ||
           (!info.serialNumber.empty() && info.serialNumber == choice);
}

std::string AccessDeniedText(const std::string& path) {
    return "No permission to open the instrument at " + path +
           ". Install the udev rule 70-sorvain.rules (for example in /etc/udev/rules.d), then "
           "unplug the instrument and plug it in again.";
}

std::vector<HidInterfaceInfo> FindInstruments(Transport& transport) {
    std::vector<HidInterfaceInfo> found;
    for (const HidInterfaceInfo& info : transport.Enumerate())
        if (IsInstrument(info))
            found.push_back(info);
    return found;
}

// The trials run on the caller's own transport, with Close after each one, even a failed one,
// before the next interface is opened.
std::vector<InstrumentListing> ListInstruments(Transport& transport) {
    std::vector<InstrumentListing> found;
    for (const HidInterfaceInfo& info : FindInstruments(transport)) {
        InterfaceAccess access = InterfaceAccess::Opens;
        // The reason is asked for right after the failed Open, before Close or another Open can
        // intervene.
        if (!transport.Open(info.path))
            access = transport.LastOpenDenied() ? InterfaceAccess::Denied : InterfaceAccess::Fails;
        transport.Close();
        found.push_back({info, access});
    }
    return found;
}

}  // namespace sorvain
