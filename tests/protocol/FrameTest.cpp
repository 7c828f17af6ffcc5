/*
 * Compares the frames that the builders make with the exact bytes expected on the wire. A frame is
 * 0xAA, a group byte, a length, that many bytes of type and data, a checksum and 0x17 twice. The
 * checksum is the low byte of the sum of everything between 0xAA and itself, and a result of 0x17
 * is sent as 0x18 so that it can't look like a terminator. The later tests take on the
 * substitution, leftovers in the buffer and the longest frame.
 */
#include <functional>

#include <gtest/gtest.h>

#include "protocol/Catalogue.h"
#include "protocol/Frame.h"
#include "support/Hex.h"

namespace sorvain {
namespace {

using test::FrameHex;

struct FrameCase {
    const char* name;
    std::function<void(Packet&)> build;
    const char* bytes;
};

TEST(Frame, EveryCatalogueFrameIsBuiltByteForByte) {
    // Two rows show the checksum rules at work: 02 + 02 + F2 + 13 = 0x109 is cut to 09, and 01 +
    // 02 + 08 + 0C = 0x17 becomes 18. A sum that is 0x18 by itself stays as it is.
    const FrameCase cases[] = {
        {"QueryFwVersion", BuildQueryFwVersion, "AA 04 05 27 00 00 00 00 30 17 17"},
        {"SelectChip 2", [](Packet& p) { BuildSelectChip(p, 2); }, "AA 01 03 26 02 00 2C 17 17"},
        {"StartPipeline 24 wraps", [](Packet& p) { BuildStartPipeline(p, true); },
         "AA 02 02 F2 13 09 17 17"},
        {"StartPipeline 12", [](Packet& p) { BuildStartPipeline(p, false); },
         "AA 02 02 F2 03 F9 17 17"},
        {"SetTxBin 0x0C sum 0x17 becomes 0x18",
         [](Packet& p) { BuildSingleByteSetting(p, kTypeTxBin, 0x0C); }, "AA 01 02 08 0C 18 17 17"},
        {"ReadSensorTemp sum 0x18 stays", BuildReadSensorTemp, "AA 04 03 11 00 00 18 17 17"},
        {"CaptureFrame chip 1 12x12", [](Packet& p) { BuildCaptureFrame(p, 1, false, false); },
         "AA 02 0C 12 FF 00 00 00 00 00 00 00 00 00 00 1F 17 17"},
        {"CaptureFrame chip 3 24x24", [](Packet& p) { BuildCaptureFrame(p, 3, true, false); },
         "AA 02 0C 38 FF 00 00 00 00 00 00 00 00 00 00 45 17 17"},
        {"CaptureFrame remapped chip 1 12x12",
         [](Packet& p) { BuildCaptureFrame(p, 1, false, true); },
         "AA 02 0C 09 01 00 00 00 00 00 00 00 00 00 00 18 17 17"},
        {"CaptureFrame remapped chip 2 24x24",
         [](Packet& p) { BuildCaptureFrame(p, 2, true, true); },
         "AA 02 0C 0A 02 00 00 00 00 00 00 00 00 00 00 1A 17 17"},
        {"ResetParams", BuildResetParams, "AA 01 03 0F 00 00 13 17 17"},
        {"SetGainSwitch low", [](Packet& p) { BuildSingleByteSetting(p, kTypeGainSwitch, 1); },
         "AA 01 02 07 01 0B 17 17"},
        {"SetIntTime 1.0", [](Packet& p) { BuildSetIntTime(p, 1.0f); },
         "AA 01 05 20 00 00 80 3F E5 17 17"},
        {"SetChannelMask 1 and 3",
         [](Packet& p) { BuildSingleByteSetting(p, kTypeChannelMask, 0x05); },
         "AA 01 02 24 05 2C 17 17"},
        {"QueryPowerSaving", BuildQueryPowerSaving, "AA 04 03 0E 00 00 15 17 17"},
        {"ReadEepromTrim 2", [](Packet& p) { BuildReadEepromTrim(p, 2); },
         "AA 04 02 2D 02 35 17 17"},
        {"SetChannelMapMode on", [](Packet& p) { BuildSetChannelMapMode(p, 1); },
         "AA 01 03 29 01 00 2E 17 17"},
        // 0x38 + 1 + 0 + 1 + 0 + (00 00 80 3F) = 0xF9
        {"SetChannelMap row 2 default", [](Packet& p) { BuildSetChannelMap(p, 1, 0, 1, 0, 1.0f); },
         "AA 01 0C 2A 01 01 00 01 00 00 00 80 3F 00 00 F9 17 17"},
    };
    for (const auto& c : cases) {
        Packet p;
        p.fill(0x5A);  // leftovers of a longer frame must not survive
        c.build(p);
        EXPECT_EQ(FrameHex(p), c.bytes) << c.name;
        // Six bytes surround the counted part: start, group, length, checksum and two terminators.
        // A length of 2 thus makes a frame of 8 bytes, and the rest of the packet must be zero.
        const size_t end = p[2] + 6u;
        for (size_t i = end; i < p.size(); ++i)
            ASSERT_EQ(p[i], 0) << c.name << " byte " << i;
    }
}

TEST(Frame, ChecksumIgnoresStartByteAndWhatTheBufferHeld) {
    Packet p{};
    p[5] = 0xEE;  // old checksum position
    BuildSingleByteSetting(p, kTypeRampgen, 0x88);
    // The sum is 0x8C. Adding the start byte 0xAA or the old 0xEE would give another value.
    EXPECT_EQ(p[5], (0x01 + 0x02 + 0x01 + 0x88) & 0xFF);
}

TEST(Frame, IntTimeChecksumOf0x17IsSentAs0x18) {
    // Find a float whose bytes make the checksum 0x17 and check the substitution.
    for (uint32_t bits = 0x3F800000; bits < 0x3F800100; ++bits) {
        const float ms = std::bit_cast<float>(bits);
        // 0x26 is the fixed part, 01 + 05 + 20 for group, length and type; the four bytes of the
        // float are added to it.
        const unsigned sum =
            0x26 + (bits & 0xFF) + ((bits >> 8) & 0xFF) + ((bits >> 16) & 0xFF) + (bits >> 24);
        // 0x3F800000 sums to 0xE5, so the search ends at 0x3F800032, where 0xE5 + 0x32 = 0x117.
        if ((sum & 0xFF) != 0x17)
            continue;
        Packet p{};
        BuildSetIntTime(p, ms);
        // Byte 8 follows the four header bytes and the four bytes of the float.
        EXPECT_EQ(p[8], 0x18);
        return;
    }
    FAIL() << "no float with checksum 0x17 in the searched range";
}

TEST(Frame, LongestFrameKeepsItsTerminatorsInside) {
    Packet p{};
    // More data than a 64-byte packet can hold, so the builder has to cut it. With the terminators
    // in bytes 62 and 63 the length comes to 64 - 6 = 58.
    std::array<uint8_t, 70> data{};
    BuildFrame(p, 0x01, 0x00, data);
    EXPECT_EQ(p[2], kMaxFrameLen);
    EXPECT_EQ(p[62], 0x17);
    EXPECT_EQ(p[63], 0x17);
}

}  // namespace
}  // namespace sorvain
