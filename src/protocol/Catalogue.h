/*
 * Names the bytes that tell the instrument's commands apart and declares the builders of their
 * frames. A type byte counts only together with its command byte, and the builders pair the two;
 * BuildSingleByteSetting alone takes the type from its caller.
 */
#pragma once

#include <cstdint>

#include "protocol/ExchangeState.h"

namespace sorvain {

// Command bytes.
inline constexpr uint8_t kCmdSetting = 0x01;
inline constexpr uint8_t kCmdImage = 0x02;
inline constexpr uint8_t kCmdQuery = 0x04;

// Type bytes of the single-byte settings and the queries.
enum : uint8_t {
    kTypeRampgen = 0x01,
    kTypeRange = 0x02,
    kTypeV20 = 0x04,
    kTypeV15 = 0x05,
    kTypeGainSwitch = 0x07,
    kTypeTxBin = 0x08,
    kTypeResetParams = 0x0F,
    kTypeIntTime = 0x20,
    kTypeChannelMask = 0x24,
    kTypeSelectChip = 0x26,
    kTypeChannelMapMode = 0x29,
    kTypeChannelMap = 0x2A,
    // This and the next three are sent under kCmdQuery, not kCmdSetting.
    kTypePowerSaving = 0x0E,
    kTypeSensorTemp = 0x11,
    kTypeFwVersion = 0x27,
    kTypeEepromTrim = 0x2D,
    kTypeStartPipeline = 0xF2,
    // Remapped captures use this or the next under kCmdImage; other captures have no constant
    // here, as their type is computed from the chip index.
    kTypeRemapped12 = 0x09,
    kTypeRemapped24 = 0x0A,
};

// Builders of every frame the program sends; each writes the whole 64-byte buffer.
void BuildSingleByteSetting(Packet& tx, uint8_t type, uint8_t value);
void BuildSelectChip(Packet& tx, uint8_t chipIndex);
void BuildResetParams(Packet& tx);
void BuildSetIntTime(Packet& tx, float milliseconds);
void BuildSetChannelMapMode(Packet& tx, uint8_t remap);
void BuildSetChannelMap(Packet& tx, uint8_t channel, uint8_t chip, uint8_t led, uint8_t frameSize,
                        float milliseconds);
void BuildCaptureFrame(Packet& tx, uint8_t chipIndex, bool wide, bool remapped);
void BuildStartPipeline(Packet& tx, bool wide);
void BuildQueryPowerSaving(Packet& tx);
void BuildReadSensorTemp(Packet& tx);
void BuildQueryFwVersion(Packet& tx);
void BuildReadEepromTrim(Packet& tx, uint8_t chipIndex);

}  // namespace sorvain
