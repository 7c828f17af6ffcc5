#pragma once

#include <string>
#include <vector>

#include "support/FrameText.h"

namespace sorvain::test {

// Register values of one chip's trim, in the order the settings sequence sends them.
struct TrimRegs {
    int rampgen, range, v20lg, v20hg, v15;
};

// The frames of the full settings sequence with the starting settings (1 ms, binning 15,
// channel 1 only), built independently of the session that sends them.
inline std::vector<std::string> AllSettingsFrames(const std::vector<TrimRegs>& chips, bool wide,
                                                  bool remap, bool lowGain = true) {
    std::vector<std::string> f;
    const int n = static_cast<int>(chips.size());
    f.push_back(frame::Reset());
    for (int i = 0; i < n; ++i) {
        f.push_back(frame::Select(i));
        f.push_back(frame::Byte(kTypeRampgen, chips[i].rampgen));
        f.push_back(frame::Byte(kTypeRange, chips[i].range));
    }
    for (int ch = 0; ch < 4; ++ch) {
        if (remap) {
            f.push_back(frame::Map(0, 0, 0, wide, 1.0f));
            f.push_back(frame::Map(1, 0, 1, wide, 1.0f));
            f.push_back(frame::MapMode(1));
        }
        f.push_back(frame::Select(ch));
        f.push_back(frame::IntTime(1.0f));
    }
    if (!wide) {
        for (int k = 0; k < 4; ++k) {
            f.push_back(frame::Select(k));
            f.push_back(frame::Byte(kTypeTxBin, 15));
        }
    }
    for (int i = 0; i < n; ++i) {
        f.push_back(frame::Select(i));
        f.push_back(frame::Byte(kTypeGainSwitch, lowGain ? 1 : 0));
        f.push_back(frame::Select(i));
        f.push_back(frame::Byte(kTypeV20, lowGain ? chips[i].v20lg : chips[i].v20hg));
        f.push_back(frame::Byte(kTypeV15, chips[i].v15));
    }
    f.push_back(frame::Byte(kTypeChannelMask, 0x01));
    f.push_back(frame::PowerQuery());
    f.push_back(frame::Select(0));
    f.push_back(frame::ReadTemp());
    return f;
}

// A trim.dat of n sections "CHIP1".. with distinct register values, and those values.
inline std::string RegisterTrimFile(int sections) {
    std::string text;
    for (int s = 0; s < sections; ++s) {
        const std::string d = std::to_string(s);
        text += "DEF CHIP" + std::to_string(s + 1) + " {\r\n";
        text += "Rampgen { 0x8" + d + " }\r\nRange { 0x0" + std::to_string(s + 1) + " }\r\n";
        text += "AutoV20_lg { 0x1" + d + " }\r\nAutoV20_hg { 0x2" + d + " }\r\n";
        text += "AutoV15 { 0x3" + d + " }\r\n}\r\n";
    }
    return text;
}

inline std::vector<TrimRegs> RegisterTrimValues(int sections) {
    std::vector<TrimRegs> regs;
    for (int s = 0; s < sections; ++s)
        regs.push_back({0x80 + s, s + 1, 0x10 + s, 0x20 + s, 0x30 + s});
    return regs;
}

}  // namespace sorvain::test
