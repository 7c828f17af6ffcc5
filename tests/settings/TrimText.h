/*
 * Builds the text of a trim file for tests: `NumberedSections` makes sections with distinct
 * values, and `TrimText` writes sections out in the file's syntax with CR LF line ends. A test can
 * change the sections in between, for example to add a temperature calibration.
 */
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvain::test {

// One "DEF" section of trim.dat with the register values the settings transfer sends.
struct TrimSection {
    std::string name;
    int rampgen = 0x80, range = 0x01, v20lg = 0x10, v20hg = 0x20, v15 = 0x30;
    std::optional<std::pair<double, double>> temperature;  // slope, offset
};

inline std::string TrimText(const std::vector<TrimSection>& sections) {
    std::string text;
    // The five register lines take 93 characters with the default values; `snprintf` cuts at 127,
    // so longer formats need a larger buffer.
    char line[128];
    for (const TrimSection& s : sections) {
        text += "DEF " + s.name + " {\r\n";
        std::snprintf(line, sizeof line,
                      "Rampgen { 0x%x }\r\nRange { 0x%x }\r\nAutoV20_lg { 0x%x }\r\n"
                      "AutoV20_hg { 0x%x }\r\nAutoV15 { 0x%x }\r\n",
                      s.rampgen, s.range, s.v20lg, s.v20hg, s.v15);
        text += line;
        if (s.temperature) {
            // Slope and offset are followed by ten zeros, making twelve values in the entry.
            std::snprintf(line, sizeof line, "Temp_calib { %g %g 0 0 0 0 0 0 0 0 0 0 }\r\n",
                          s.temperature->first, s.temperature->second);
            text += line;
        }
        text += "}\r\n";
    }
    return text;
}

// Sections CHIP1..CHIPn whose register values differ from chip to chip.
inline std::vector<TrimSection> NumberedSections(int count) {
    std::vector<TrimSection> sections;
    // Names count from 1 but offsets from 0: the second section is CHIP2 with Rampgen 0x81 and
    // high-gain V20 0x21.
    for (int s = 0; s < count; ++s)
        sections.push_back({"CHIP" + std::to_string(s + 1), 0x80 + s, 0x01 + s, 0x10 + s, 0x20 + s,
                            0x30 + s, std::nullopt});
    return sections;
}

}  // namespace sorvain::test
