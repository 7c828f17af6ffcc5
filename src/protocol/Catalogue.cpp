/*
 * Turns each command for the instrument into a frame in the caller's packet. A builder picks the
 * command byte, the type byte and the payload and leaves the framing to BuildFrame; times pass
 * through FloatBytes first. The builders keep no state and send nothing, so the caller has to
 * write the packet out before the next build replaces it.
 */
#include "protocol/Catalogue.h"

#include <bit>

#include "protocol/Frame.h"

namespace sorvain {
namespace {

// The instrument takes times as IEEE-754 single precision, least significant byte first.
std::array<uint8_t, 4> FloatBytes(float value) {
    // Shifting the bit pattern fixes the byte order whatever the host's: 1.0f is 0x3F800000 and
    // gives 00 00 80 3F.
    const auto bits = std::bit_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

}  // namespace

void BuildSingleByteSetting(Packet& tx, uint8_t type, uint8_t value) {
    BuildFrame(tx, kCmdSetting, type, {value});
}

void BuildSelectChip(Packet& tx, uint8_t chipIndex) {
    BuildFrame(tx, kCmdSetting, kTypeSelectChip, {chipIndex, 0x00});
}

void BuildResetParams(Packet& tx) {
    BuildFrame(tx, kCmdSetting, kTypeResetParams, {0x00, 0x00});
}

void BuildSetIntTime(Packet& tx, float milliseconds) {
    const auto b = FloatBytes(milliseconds);
    BuildFrame(tx, kCmdSetting, kTypeIntTime, {b[0], b[1], b[2], b[3]});
}

void BuildSetChannelMapMode(Packet& tx, uint8_t remap) {
    BuildFrame(tx, kCmdSetting, kTypeChannelMapMode, {remap, 0x00});
}

void BuildSetChannelMap(Packet& tx, uint8_t channel, uint8_t chip, uint8_t led, uint8_t frameSize,
                        float milliseconds) {
    const auto b = FloatBytes(milliseconds);
    BuildFrame(tx, kCmdSetting, kTypeChannelMap,
               {0x01, channel, chip, led, frameSize, b[0], b[1], b[2], b[3], 0x00, 0x00});
}

// The chip travels in one of two places: remapped captures name it in the first payload byte under
// a fixed type, the others in the type's high nibble, with 0xFF as the first byte.
void BuildCaptureFrame(Packet& tx, uint8_t chipIndex, bool wide, bool remapped) {
    uint8_t type = 0;
    uint8_t first = 0xFF;
    if (remapped) {
        type = wide ? kTypeRemapped24 : kTypeRemapped12;
        first = chipIndex;
    } else {
        // Chip index 3 gives 0x38 when wide and 0x32 otherwise; the cast drops the high bits of an
        // index above 15.
        type = static_cast<uint8_t>((chipIndex << 4) | (wide ? 0x08 : 0x02));
    }
    BuildFrame(tx, kCmdImage, type, {first, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

void BuildStartPipeline(Packet& tx, bool wide) {
    BuildFrame(tx, kCmdImage, kTypeStartPipeline, {static_cast<uint8_t>(wide ? 0x13 : 0x03)});
}

void BuildQueryPowerSaving(Packet& tx) {
    BuildFrame(tx, kCmdQuery, kTypePowerSaving, {0x00, 0x00});
}

void BuildReadSensorTemp(Packet& tx) {
    BuildFrame(tx, kCmdQuery, kTypeSensorTemp, {0x00, 0x00});
}

void BuildQueryFwVersion(Packet& tx) {
    BuildFrame(tx, kCmdQuery, kTypeFwVersion, {0x00, 0x00, 0x00, 0x00});
}

void BuildReadEepromTrim(Packet& tx, uint8_t chipIndex) {
    BuildFrame(tx, kCmdQuery, kTypeEepromTrim, {chipIndex});
}

}  // namespace sorvain
