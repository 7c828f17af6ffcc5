#include "gui/GuiOptions.h"

#include <charconv>

namespace sorvain {
namespace {

std::optional<long long> IntegerIn(const std::string& text, long long low, long long high) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

}  // namespace

GuiOptionsResult ParseGuiOptions(const std::vector<std::string>& args) {
    GuiOptionsResult result;
    GuiOptions& o = result.options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--simulate") {
            o.simulateChips = 4;
        } else if (a.rfind("--simulate=", 0) == 0) {
            const auto chips = IntegerIn(a.substr(11), 1, 4);
            if (!chips) {
                result.error = "--simulate takes a chip count from 1 to 4";
                return result;
            }
            o.simulateChips = static_cast<int>(*chips);
        } else if (a == "--sim-seed" && hasValue) {
            const auto seed = IntegerIn(args[++i], 0, UINT32_MAX);
            if (!seed) {
                result.error = "--sim-seed takes a number from 0 to 4294967295";
                return result;
            }
            o.simSeed = static_cast<uint32_t>(*seed);
        } else if (a == "--config" && hasValue) {
            o.configFile = args[++i];
        } else {
            result.error = "unknown or incomplete option " + a;
            return result;
        }
    }
    return result;
}

}  // namespace sorvain
