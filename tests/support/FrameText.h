#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol/Catalogue.h"
#include "support/Hex.h"

namespace sorvain::test {

// Expected frames as the hex text TakeWritten() gives, built with the catalogue's builders.
namespace frame {

template <typename Build>
std::string Hex(Build build) {
    Packet p{};
    build(p);
    return FrameHex(p);
}

inline std::string Select(int chip) {
    return Hex([&](Packet& p) { BuildSelectChip(p, static_cast<uint8_t>(chip)); });
}
inline std::string Byte(uint8_t type, int value) {
    return Hex([&](Packet& p) { BuildSingleByteSetting(p, type, static_cast<uint8_t>(value)); });
}
inline std::string IntTime(float ms) {
    return Hex([&](Packet& p) { BuildSetIntTime(p, ms); });
}
inline std::string Map(int channel, int chip, int led, int frameSize, float ms) {
    return Hex([&](Packet& p) {
        BuildSetChannelMap(p, static_cast<uint8_t>(channel), static_cast<uint8_t>(chip),
                           static_cast<uint8_t>(led), static_cast<uint8_t>(frameSize), ms);
    });
}
inline std::string MapMode(int remap) {
    return Hex([&](Packet& p) { BuildSetChannelMapMode(p, static_cast<uint8_t>(remap)); });
}
inline std::string Reset() {
    return Hex(BuildResetParams);
}
inline std::string PowerQuery() {
    return Hex(BuildQueryPowerSaving);
}
inline std::string ReadTemp() {
    return Hex(BuildReadSensorTemp);
}
inline std::string FwQuery() {
    return Hex(BuildQueryFwVersion);
}
inline std::string ReadEeprom(int chip) {
    return Hex([&](Packet& p) { BuildReadEepromTrim(p, static_cast<uint8_t>(chip)); });
}

}  // namespace frame

// A setting frame (command 0x01, SelectChip excepted) with the chip that was selected when it
// went out: the view in which "which chip got what" is easy to assert.
struct ChipSetting {
    int chip;  // -1 before the first SelectChip
    uint8_t type;
    std::vector<uint8_t> data;
};

inline std::vector<ChipSetting> SettingsByChip(const std::vector<Packet>& written) {
    std::vector<ChipSetting> settings;
    int chip = -1;
    for (const Packet& p : written) {
        if (p[1] != kCmdSetting)
            continue;
        const int len = p[2];
        if (p[3] == kTypeSelectChip) {
            chip = p[4];
            continue;
        }
        settings.push_back({chip, p[3], std::vector<uint8_t>(p.begin() + 4, p.begin() + 3 + len)});
    }
    return settings;
}

// The chips that received a setting of this type, in sending order.
inline std::vector<int> ChipsGiven(const std::vector<ChipSetting>& settings, uint8_t type) {
    std::vector<int> chips;
    for (const ChipSetting& s : settings)
        if (s.type == type)
            chips.push_back(s.chip);
    return chips;
}

// The first data byte of each setting of this type, by chip (the last one sent wins).
inline std::map<int, int> ByteGiven(const std::vector<ChipSetting>& settings, uint8_t type) {
    std::map<int, int> values;
    for (const ChipSetting& s : settings)
        if (s.type == type)
            values[s.chip] = s.data.at(0);
    return values;
}

// The four-byte float of each setting of this type, by chip (the last one sent wins).
inline std::map<int, float> FloatGiven(const std::vector<ChipSetting>& settings, uint8_t type) {
    std::map<int, float> values;
    for (const ChipSetting& s : settings)
        if (s.type == type) {
            uint32_t bits = 0;
            for (int i = 3; i >= 0; --i)
                bits = bits << 8 | s.data.at(i);
            values[s.chip] = std::bit_cast<float>(bits);
        }
    return values;
}

}  // namespace sorvain::test
