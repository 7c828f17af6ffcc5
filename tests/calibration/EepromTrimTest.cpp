/*
 * Follows trim data from a single EEPROM reply to decoded chip fields. StoreEepromReply places one
 * block by its number, StoreEepromBlocks joins the blocks into a chip's image, and
 * DecodeEepromImage turns that image into integer tables, registers and a name. Decoding takes
 * only the chip index, so the blocks have to be stored first. Most cases write a flat image at
 * fixed byte offsets and let EepromBlocksOf cut it into blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "TrimTestSupport.h"
#include "calibration/EepromBlocks.h"
#include "calibration/TrimStore.h"
#include "support/EepromReplies.h"

namespace sorvain {
namespace {

using test::SameTrim;
using Image = std::array<uint8_t, kEepromImageUsed>;

// Shift and mask give the two's complement bytes of a negative value too: -3600 is stored as 0xF1,
// 0xF0.
void PutBigEndian(Image& image, int offset, int value) {
    image[offset] = static_cast<uint8_t>((value >> 8) & 0xFF);
    image[offset + 1] = static_cast<uint8_t>(value & 0xFF);
}

// Every field distinct, negative values included, and values that straddle the blocks.
Image PatternImage() {
    Image image{};
    image[0] = 0x7B;
    image[1] = 0x00;
    image[2] = 'A';
    // The 72 coefficients fill bytes 3 to 146. A block carries 51 content bytes, so n = 49 has its
    // high byte at 101, the end of block 1, and its low byte at 102, the start of block 2.
    for (int n = 0; n < 72; ++n) {
        PutBigEndian(image, 3 + 2 * n, n * 97 - 3600);
    }
    // Low-gain and high-gain values alternate, four bytes per column, and end at byte 194, right
    // before the registers.
    for (int c = 0; c < 12; ++c) {
        PutBigEndian(image, 147 + 4 * c, 100 + c);
        PutBigEndian(image, 149 + 4 * c, -3 * (c + 1));
    }
    const uint8_t registers[] = {0x88, 0x0F, 0x08, 0x0A, 0x07};
    std::copy(std::begin(registers), std::end(registers), image.begin() + 195);
    // Signed 16-bit counts of 1/128: 0x0C80 is 3200, or 25.0, and 0xFF00 is -256, or -2.0.
    image[200] = 0x0C;  // 25.0
    image[201] = 0x80;
    image[202] = 0xFF;  // -2.0
    image[203] = 0x00;
    return image;
}

TEST(EepromReply, StoresTheBlockNamedInByte7AndChecksItsSum) {
    EepromBlock block{};
    for (int i = 0; i < kEepromBlockContent; ++i) {
        block[i] = static_cast<uint8_t>(200 + i);  // the sum wraps around
    }
    block[kEepromBlockContent] = EepromBlockSum(block);
    // The check byte is already filled in here, so this also shows that it stays out of the sum:
    // 11475 modulo 256 is 211.
    ASSERT_EQ(EepromBlockSum(block), static_cast<uint8_t>(51 * 200 + 50 * 51 / 2));

    EepromBlocks blocks{};
    const EepromReply good = StoreEepromReply(test::EepromBlockReply(2, block), blocks);
    EXPECT_EQ(good.status, EepromReplyStatus::Stored);
    EXPECT_EQ(good.block, 2);
    EXPECT_EQ(blocks[2], block);
    EXPECT_EQ(blocks[0], EepromBlock{});

    // A wrong check byte is reported, but the data lands all the same.
    EepromBlock bad = block;
    // Flipping one bit makes the check byte wrong whatever the sum is.
    bad[kEepromBlockContent] ^= 0x01;
    const EepromReply parity = StoreEepromReply(test::EepromBlockReply(3, bad), blocks);
    EXPECT_EQ(parity.status, EepromReplyStatus::ParityError);
    EXPECT_EQ(parity.block, 3);
    EXPECT_EQ(blocks[3], bad);
}

TEST(EepromReply, BlockNumberAboveThreeIsDropped) {
    EepromBlock block{};
    block.fill(0x55);
    // 4 is the first number past the end; 0x80 and 0xFF would turn negative if the byte were read
    // as signed.
    for (int number : {4, 0x80, 0xFF}) {
        EepromBlocks blocks{};
        const EepromReply reply = StoreEepromReply(test::EepromBlockReply(number, block), blocks);
        EXPECT_EQ(reply.status, EepromReplyStatus::Dropped) << number;
        EXPECT_EQ(reply.block, number);
        EXPECT_EQ(blocks, EepromBlocks{});
    }
}

TEST(EepromTrim, BlocksAreJoinedWithoutTheirCheckBytes) {
    const Image image = PatternImage();
    CTrimStore store;
    store.StoreEepromBlocks(1, EepromBlocksOf(image));
    // Expected is a fresh chip with only the image filled in: storing alone decodes nothing, so
    // the name, the tables and Version keep their construction values until DecodeEepromImage
    // runs.
    TrimChip expected;
    std::copy(image.begin(), image.end(), expected.EepromImage.begin());
    EXPECT_TRUE(SameTrim(store.m_chips[1], expected));
    EXPECT_TRUE(SameTrim(store.m_chips[0], TrimChip{}));
}

TEST(EepromTrim, DecodesEveryField) {
    CTrimStore store;
    TrimChip& chip = store.m_chips[2];
    // What the decoder must leave alone.
    chip.Kb[3][4] = 7.5;
    chip.Fpn_lg[1] = 11.0;
    chip.Fpn_hg[2] = 12.0;
    chip.Temp_calib[5] = 3.25;
    // chip refers into the store and shows the decoded values later, while before is a copy that
    // keeps the old ones.
    const TrimChip before = chip;

    store.StoreEepromBlocks(2, EepromBlocksOf(PatternImage()));
    EXPECT_EQ(store.DecodeEepromImage(2), "A123");

    EXPECT_EQ(chip.ChipName, "A123");
    for (int n = 0; n < 72; ++n) {
        // Six values make a row: n = 13 lands in KbInt[2][1] as 13 * 97 - 3600 = -2339.
        EXPECT_EQ(chip.KbInt[n / 6][n % 6], n * 97 - 3600) << n;
    }
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(chip.FpnLgInt[c], 100 + c);
        EXPECT_EQ(chip.FpnHgInt[c], -3 * (c + 1));
    }
    EXPECT_EQ(chip.Rampgen, 0x88);
    EXPECT_EQ(chip.Range, 0x0F);
    EXPECT_EQ(chip.AutoV20_lg, 0x08);
    EXPECT_EQ(chip.AutoV20_hg, 0x0A);
    EXPECT_EQ(chip.AutoV15, 0x07);
    EXPECT_EQ(chip.Temp_calib[0], 25.0);
    EXPECT_EQ(chip.Temp_calib[1], -2.0);
    EXPECT_EQ(chip.Version, 2);
    // The cursor stops one past the last byte read, 203.
    EXPECT_EQ(chip.EepromCursor, 204);
    // This flag belongs to the store, not to the chip, so decoding one chip changes the origin for
    // the others as well.
    EXPECT_TRUE(store.m_bEepromTrim);

    EXPECT_EQ(chip.Kb, before.Kb);
    EXPECT_EQ(chip.Fpn_lg, before.Fpn_lg);
    EXPECT_EQ(chip.Fpn_hg, before.Fpn_hg);
    EXPECT_TRUE(std::equal(chip.Temp_calib.begin() + 2, chip.Temp_calib.end(),
                           before.Temp_calib.begin() + 2));
    EXPECT_TRUE(SameTrim(store.m_chips[0], TrimChip{}));
}

TEST(EepromTrim, SixteenBitValuesAreBigEndianTwosComplement) {
    const struct {
        uint8_t high, low;
        int32_t value;
    } cases[] = {{0xFF, 0x38, -200},
                 {0x00, 0xC8, 200},
                 {0x80, 0x00, -32768},
                 {0x7F, 0xFF, 32767},
                 {0xFF, 0xFF, -1}};
    for (const auto& c : cases) {
        Image image{};
        // Offsets 3 and 147 hold the first coefficient and the first low-gain FPN value, so sign
        // extension is checked in both tables. 0xFF38 is 65336, and 65336 - 65536 = -200.
        image[3] = c.high;
        image[4] = c.low;
        image[147] = c.high;
        image[148] = c.low;
        CTrimStore store;
        store.StoreEepromBlocks(0, EepromBlocksOf(image));
        store.DecodeEepromImage(0);
        EXPECT_EQ(store.m_chips[0].KbInt[0][0], c.value);
        EXPECT_EQ(store.m_chips[0].FpnLgInt[0], c.value);
    }
}

TEST(EepromTrim, ChipIdIsLetterThenLittleEndianNumber) {
    // The number is written in decimal without padding: 0x39, 0x30 reads as 0x3039 = 12345. A zero
    // letter still takes up one character, which is why the last id is built with a count; a plain
    // literal would end at that byte.
    const struct {
        uint8_t low, high, letter;
        std::string id;
    } cases[] = {{0x7B, 0x00, 'A', "A123"},
                 {0x39, 0x30, 'D', "D12345"},
                 {0xFF, 0xFF, 'z', "z65535"},
                 {0x00, 0x00, 0x00, std::string(1, '\0') + "0"}};
    for (const auto& c : cases) {
        Image image{};
        image[0] = c.low;
        image[1] = c.high;
        image[2] = c.letter;
        CTrimStore store;
        store.StoreEepromBlocks(3, EepromBlocksOf(image));
        EXPECT_EQ(store.DecodeEepromImage(3), c.id);
        EXPECT_EQ(store.m_chips[3].ChipName, c.id);
    }
}

TEST(EepromTrim, AllZeroBlocksDecodeToZeros) {
    CTrimStore store;
    store.StoreEepromBlocks(0, EepromBlocks{});
    store.DecodeEepromImage(0);
    const TrimChip& chip = store.m_chips[0];
    EXPECT_EQ(chip.KbInt, TrimRowsInt{});
    EXPECT_EQ(chip.FpnLgInt, TrimColumnsInt{});
    EXPECT_EQ(chip.FpnHgInt, TrimColumnsInt{});
    EXPECT_EQ(chip.Rampgen + chip.Range + chip.AutoV20_lg + chip.AutoV20_hg + chip.AutoV15, 0);
    EXPECT_EQ(chip.Temp_calib[0], 0.0);
    EXPECT_EQ(chip.Temp_calib[1], 0.0);
    // Version becomes 2 even for a blank image, so it is set by the decoding and not read from the
    // data.
    EXPECT_EQ(chip.Version, 2);
}

TEST(EepromTrim, ChipIndexOutsideTheStoreChangesNothing) {
    CTrimStore store;
    for (int index : {-1, 4, 100}) {
        store.StoreEepromBlocks(index, EepromBlocksOf(PatternImage()));
        EXPECT_EQ(store.DecodeEepromImage(index), "");
    }
    // A rejected index must leave the store-wide flag alone too, or version 2 chips loaded from a
    // file would switch to integer tables that were never filled.
    EXPECT_FALSE(store.m_bEepromTrim);
    for (const TrimChip& chip : store.m_chips) {
        EXPECT_TRUE(SameTrim(chip, TrimChip{}));
    }
}

}  // namespace
}  // namespace sorvain
