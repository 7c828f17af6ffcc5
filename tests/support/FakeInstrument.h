#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "calibration/EepromBlocks.h"
#include "protocol/Catalogue.h"
#include "support/EepromReplies.h"
#include "support/FakeTransport.h"
#include "support/SessionFixture.h"

namespace sorvain::test {

using EepromImageBytes = std::array<uint8_t, kEepromImageUsed>;

// The values of one chip's EEPROM trim that the tests look at; coefficients and FPN are zero.
struct EepromChip {
    char letter = 'A';
    uint16_t number = 123;
    uint8_t rampgen = 0x88, range = 0x0F, v20lg = 8, v20hg = 10, v15 = 8;
    int16_t slope128 = 128;  // temperature slope x 128
    int16_t offset128 = 0;   // temperature offset x 128

    EepromImageBytes Image() const {
        EepromImageBytes image{};
        image[0] = static_cast<uint8_t>(number & 0xFF);  // the only little-endian value
        image[1] = static_cast<uint8_t>(number >> 8);
        image[2] = static_cast<uint8_t>(letter);
        image[195] = rampgen;
        image[196] = range;
        image[197] = v20lg;
        image[198] = v20hg;
        image[199] = v15;
        image[200] = static_cast<uint8_t>(static_cast<uint16_t>(slope128) >> 8);
        image[201] = static_cast<uint8_t>(slope128 & 0xFF);
        image[202] = static_cast<uint8_t>(static_cast<uint16_t>(offset128) >> 8);
        image[203] = static_cast<uint8_t>(offset128 & 0xFF);
        return image;
    }
};

// One EEPROM reply: command 0x04, type 0x2D, block number in byte 7, then the 51 content bytes
// of that block of the image and the check byte (their sum unless one is given).
inline Packet EepromReply(const EepromImageBytes& image, int block,
                          std::optional<uint8_t> check = std::nullopt, int numberByte = -1) {
    EepromBlock b{};
    std::copy_n(image.begin() + block * kEepromBlockContent, kEepromBlockContent, b.begin());
    b[kEepromBlockContent] = check.value_or(EepromBlockSum(b));
    return EepromBlockReply(numberByte < 0 ? block : numberByte, b);
}

inline std::vector<Packet> EepromReplies(const EepromImageBytes& image) {
    return {EepromReply(image, 0), EepromReply(image, 1), EepromReply(image, 2),
            EepromReply(image, 3)};
}

// The block as it should land in g_EepromBlocks: the reply's bytes 8..59.
inline EepromBlock BlockOf(const Packet& reply) {
    EepromBlock b{};
    std::copy_n(reply.begin() + 8, kEepromBlockSize, b.begin());
    return b;
}

// An instrument that answers like the device: every frame gets its echo, except that
// ReadEepromTrim gets the replies set for its chip (none when unset), the power query says
// `power` and the temperature read carries `temperature`.
struct FakeInstrument {
    std::map<int, std::vector<Packet>> eeprom;
    uint8_t power = 1;
    float temperature = 0.0f;

    void Serve(const std::map<int, EepromChip>& chips) {
        eeprom.clear();
        for (const auto& [index, chip] : chips)
            eeprom[index] = EepromReplies(chip.Image());
    }

    std::vector<Packet> Answer(const Packet& frame) const {
        if (frame[1] == kCmdQuery && frame[3] == kTypeEepromTrim) {
            const auto it = eeprom.find(frame[4]);
            return it == eeprom.end() ? std::vector<Packet>{} : it->second;
        }
        Packet reply = Echo(frame);
        if (frame[1] == kCmdQuery && frame[3] == kTypePowerSaving)
            reply[5] = power;
        if (frame[1] == kCmdQuery && frame[3] == kTypeSensorTemp)
            PutTemperature(reply, temperature);
        return {reply};
    }

    static void PutTemperature(Packet& reply, float value) {
        const auto bits = std::bit_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            reply[5 + i] = static_cast<uint8_t>(bits >> (8 * i));
    }

    // Lets the transport answer through this instrument; it must outlive the transport's use.
    void Attach(FakeTransport& transport) {
        transport.responder = [this](const Packet& frame) { return Answer(frame); };
    }
};

}  // namespace sorvain::test
