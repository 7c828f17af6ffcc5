/*
 * Pins how hex text becomes bytes, including odd input, and that binning item texts map back to
 * their index.
 */
#include <gtest/gtest.h>

#include "sensor/HexToBytes.h"

namespace sorvain {
namespace {

TEST(HexToBytes, PairsBlanksOtherCharactersAndOddTail) {
    // The prefix isn't skipped: 0 and x form a pair of their own, with x adding 0x10, and 0f gives
    // the second byte.
    EXPECT_EQ(HexToBytes("0x0f"), (std::vector<uint8_t>{0x10, 0x0F}));
    EXPECT_EQ(HexToBytes("Ab "), (std::vector<uint8_t>{0xAB}));  // odd tail ignored
    EXPECT_EQ(HexToBytes(" 1"), (std::vector<uint8_t>{0x01}));   // 0x20 << 4 cut to 8 bits
    EXPECT_EQ(HexToBytes("1 "), (std::vector<uint8_t>{0x30}));   // 0x10 | 0x20
    EXPECT_EQ(HexToBytes("zz"), (std::vector<uint8_t>{0x10}));   // 0x100 | 0x10 cut
    EXPECT_TRUE(HexToBytes("7").empty());
}

TEST(HexToBytes, EveryBinningItemStandsForItsIndex) {
    for (int index = 0; index < 16; ++index) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x", index);
        EXPECT_EQ(BinningItemValue(text), index) << text;
    }
}

}  // namespace
}  // namespace sorvain
