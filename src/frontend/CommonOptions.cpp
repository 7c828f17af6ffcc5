/*
 * Recognises the options shared by the programs and turns their values into numbers under strict
 * rules. TakeCommonOption looks at one option per call and relies on IntegerIn to refuse bad
 * numbers. A No leaves the index and the options untouched, so the caller can try the argument as
 * one of its own.
 */
#include "frontend/CommonOptions.h"

#include <charconv>

#include "frontend/Version.h"

namespace sorvain {
std::optional<long long> IntegerIn(std::string_view text, long long low, long long high) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // ptr must reach the end, so "12x" is refused, as are an empty text, a leading space or plus
    // sign, and a number too large for long long.
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

OptionTaken TakeCommonOption(const std::vector<std::string>& args, size_t& i, CommonOptions& o,
                             std::string& error) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--help" || a == "-h") {
        o.help = true;
    } else if (a == "--version") {
        o.version = true;
    } else if (a == "--simulate") {
        o.simulateChips = 4;
    } else if (a.rfind("--simulate=", 0) == 0) {
        // 11 is the length of "--simulate="; with nothing after it, the empty text is refused.
        const auto chips = IntegerIn(a.substr(11), 1, 4);
        if (!chips) {
            error = "--simulate takes a chip count from 1 to 4";
            return OptionTaken::Wrong;
        }
        o.simulateChips = static_cast<int>(*chips);
    } else if (a == "--sim-seed") {
        const auto seed = hasValue ? IntegerIn(args[i + 1], 0, UINT32_MAX) : std::nullopt;
        if (!seed) {
            error = "--sim-seed takes a whole number from 0 to 4294967295";
            return OptionTaken::Wrong;
        }
        // i moves only once the value has passed and then stands on that value, so a caller's loop
        // step goes on to the next option.
        ++i;
        o.simSeed = static_cast<uint32_t>(*seed);
    } else if (a == "--config" || a == "--record-replies") {
        if (!hasValue || args[i + 1].empty()) {
            error = a + " takes a file name";
            return OptionTaken::Wrong;
        }
        (a == "--config" ? o.configFile : o.recordRepliesFile) = args[++i];
    } else {
        return OptionTaken::No;
    }
    return OptionTaken::Yes;
}

std::string VersionText(const std::string& program) {
    return program + " " + kSorvainVersion;
}

}  // namespace sorvain
