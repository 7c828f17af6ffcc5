/*
 * Builds the text of one listed instrument from its interface data and access state.
 */
#include "cli/InstrumentList.h"

namespace sorvain::cli {
namespace {

std::string Field(const std::string& text) {
    return text.empty() ? "-" : text;
}

std::string AccessText(const InstrumentListing& listing) {
    switch (listing.access) {
        case InterfaceAccess::Opens:
            return "can open";
        case InterfaceAccess::Denied:
            return "cannot open: " + AccessDeniedText(listing.info.path);
        case InterfaceAccess::Fails:
            // This case has no reason to add, so it ends in the bare "cannot open" below, as a
            // value outside the enum would.
            break;
    }
    return "cannot open";
}

}  // namespace

std::string InstrumentLine(const InstrumentListing& listing) {
    const HidInterfaceInfo& i = listing.info;
    return Field(i.path) + '\t' + Field(i.serialNumber) + '\t' + Field(i.manufacturer) + '\t' +
           Field(i.product) + '\t' + AccessText(listing);
}

}  // namespace sorvain::cli
