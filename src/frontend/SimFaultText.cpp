/*
 * Turns one fault setting typed as text into a field of the simulator's switches, by way of a
 * table that gives each kind its range and target.
 */
#include "frontend/SimFaultText.h"

#include <cstdint>

#include "frontend/CommonOptions.h"

namespace sorvain {

bool AddSimFault(std::string_view text, SimFaults& faults) {
    struct Kind {
        std::string_view name;
        int low;
        int high;
        int SimFaults::*field;
        int shift;  // chips are numbered from 1 for the user, from 0 in the switches
    };
    static constexpr Kind kKinds[] = {
        {"drop", 1, INT32_MAX, &SimFaults::dropEveryNthReply, 0},
        {"error", 1, 4, &SimFaults::errorF1ChipIndex, -1},
        {"bad-check", 0, 3, &SimFaults::badEepromCheckBlock, 0},
        {"unplug-after", 1, INT32_MAX, &SimFaults::unplugAfterReports, 0},
    };
    const size_t eq = text.find('=');
    for (const Kind& k : kKinds) {
        if (eq == std::string_view::npos || text.substr(0, eq) != k.name)
            continue;
        // For error=3 the range is 1 to 4 and the shift stores 2. When no number comes back,
        // faults stays as it was.
        const auto n = IntegerIn(text.substr(eq + 1), k.low, k.high);
        if (n)
            faults.*k.field = static_cast<int>(*n) + k.shift;
        return n.has_value();
    }
    return false;
}

}  // namespace sorvain
