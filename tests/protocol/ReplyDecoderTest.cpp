/*
 * Feeds hand-written packets to the reply decoder and checks what it leaves in the exchange state
 * and what it passes to its row and parameter consumers. Feed decodes one reply at once, so
 * counters, last row, messages and state can be read straight after it. Byte 2 gives the kind of
 * reply, 0x02 for image rows and 0x04 for queries, and byte 4 the type within it. State carries
 * over from one Feed to the next within a test.
 */
#include <gtest/gtest.h>

#include "protocol/ReplyDecoder.h"
#include "support/Hex.h"
#include "support/RecordingMessageSink.h"

namespace sorvain {
namespace {

struct DecoderFixture : ::testing::Test {
    ExchangeState state;
    test::RecordingMessageSink sink;
    // Built from state and sink, so it must stay declared after them: members are constructed in
    // declaration order.
    ReplyDecoder decoder{state, sink};
    int rows = 0;
    int params = 0;
    RowReply lastRow;

    void SetUp() override {
        decoder.SetRowConsumer([this](const RowReply& r) {
            ++rows;
            lastRow = r;
        });
        decoder.SetParamConsumer([this](const QueryReply&) { ++params; });
    }
    void Feed(const std::string& rxHex) {
        InputReport report{};
        const Packet rx = test::P(rxHex);
        // The packet starts at report byte 1 and byte 0 stays zero, so packet byte 4 lies at
        // report byte 5.
        std::copy(rx.begin(), rx.end(), report.begin() + 1);
        decoder.Decode(report);
    }
};

struct RowCase {
    const char* name;
    const char* rx;
    int chipBefore;
    uint8_t moreBefore;
    int chipAfter;
    uint8_t moreAfter;
    int forwarded;
};

TEST_F(DecoderFixture, ImageRepliesSetChipMoreRowsAndForwarding) {
    // The type's high nibble picks the chip and its low nibble the number of rows: 0x38 gives chip
    // 3 + 1 = 4, and row 0x17 = 23 is the last of 24, so MoreRows becomes 0. Types 0x09 and 0x0A
    // carry the chip in byte 5 and the row in byte 6 instead.
    const RowCase cases[] = {
        {"0x12 row 11", "00 00 02 00 12 0B", 0, 1, 2, 0, 1},
        {"0x09 chip byte 1 row 5", "00 00 02 00 09 01 05", 0, 0, 2, 1, 1},
        {"0x0A last row", "00 00 02 00 0A 03 17", 0, 1, 4, 0, 1},
        {"0x38 row 23", "00 00 02 00 38 17", 1, 1, 4, 0, 1},
        {"0x3B row 2", "00 00 02 00 3B 02", 1, 0, 4, 1, 1},
        {"0x42 keeps chip, row from byte 5", "00 00 02 00 42 03", 3, 0, 3, 1, 1},
        {"0x0C other nibble changes nothing", "00 00 02 00 0C 0B", 3, 1, 3, 1, 1},
        {"0xF2 ack", "00 00 02 00 F2 00", 1, 1, 1, 0, 0},
        {"0x09 chip byte 7 passes through", "00 00 02 00 09 07 0B", 0, 1, 8, 0, 1},
    };
    for (const auto& c : cases) {
        state.ReplyChip = c.chipBefore;
        state.MoreRows = c.moreBefore;
        rows = 0;
        Feed(c.rx);
        EXPECT_EQ(state.ReplyChip, c.chipAfter) << c.name;
        EXPECT_EQ(state.MoreRows, c.moreAfter) << c.name;
        EXPECT_EQ(rows, c.forwarded) << c.name;
    }
}

TEST_F(DecoderFixture, ErrorF1WarnsAndStopsTheReply) {
    state.MoreRows = 1;
    state.ReplyChip = 2;
    Feed("00 00 02 00 02 F1");
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "Error code 0xF1.  Sensor communication time out.");
    EXPECT_EQ(sink.messages[0].caption, "Sorvain");
    EXPECT_EQ(sink.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(rows, 0);
    // The flag set above survives, because an error reply ends before its row is looked at.
    EXPECT_EQ(state.MoreRows, 1);
    EXPECT_EQ(state.ReplyType, 0x02);
}

TEST_F(DecoderFixture, RowsAreHandedOverAsValues) {
    const struct {
        const char* rx;
        int chip, row, width;
        bool remapped;
        uint8_t firstLb, firstHb;
    } cases[] = {
        {"00 00 02 00 11 05 0A 1B", 2, 5, 12, false, 0x0A, 0x1B},
        {"00 00 02 00 37 17 0C 0D", 4, 23, 24, false, 0x0C, 0x0D},
        {"00 00 02 00 09 02 07 33 44", 3, 7, 12, true, 0x33, 0x44},
        {"00 00 02 00 0A 00 16 55 66", 1, 22, 24, true, 0x55, 0x66},
        {"00 00 02 00 04 03 01 02", 1, 3, 0, false, 0x01, 0x02},  // width as the row before
    };
    for (const auto& c : cases) {
        Feed(c.rx);
        // Read after the decoder has cleared RxData, so the row must not depend on that buffer.
        // Samples follow the row byte: from byte 6 for 0x11, from byte 7 for 0x09, whose chip byte
        // comes first.
        EXPECT_EQ(lastRow.chip, c.chip) << c.rx;
        EXPECT_EQ(lastRow.row, c.row) << c.rx;
        EXPECT_EQ(lastRow.width, c.width) << c.rx;
        EXPECT_EQ(lastRow.remapped, c.remapped) << c.rx;
        EXPECT_EQ(lastRow.raw[0], c.firstLb) << c.rx;
        EXPECT_EQ(lastRow.raw[1], c.firstHb) << c.rx;
        // The shared reply buffer is left clear for the next reply, as before.
        EXPECT_EQ(state.RxData, Packet{}) << c.rx;
    }
}

TEST_F(DecoderFixture, QueryRepliesGoToTheParametersSide) {
    for (const char* rx : {"00 00 04 00 0E 01", "00 00 04 00 11", "00 00 04 00 2D"})
        Feed(rx);
    // Neither of these two is counted: type 0x30 is not forwarded, and the second has 0x07 in byte
    // 2.
    Feed("00 00 04 00 30");
    Feed("00 00 07 00 0E");
    EXPECT_EQ(params, 3);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(state.ReplyType, 0x0E);
    EXPECT_EQ(state.RxData[2], 0x07);
}

TEST_F(DecoderFixture, FirmwareTextFormatsWidthsAndDate) {
    // Bytes 5 to 10 are function code, major, minor, year, month and day: 0x12 = 18 gives 2018,
    // and minor 7 is padded to 07.
    Feed("00 00 04 00 27 03 01 07 12 0C 10");
    EXPECT_EQ(state.FwVersionText, "FW Version:  1.07, FuncCode:  3, ( Release date: 12-16-2018 )");
    Feed("00 00 04 00 27 0C 0A 1F 19 05 0E");
    EXPECT_EQ(state.FwVersionText, "FW Version: 10.31, FuncCode: 12, ( Release date: 05-14-2025 )");
    EXPECT_EQ(params, 0);
}

}  // namespace
}  // namespace sorvain
