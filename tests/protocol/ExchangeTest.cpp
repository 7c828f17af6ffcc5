/*
 * Runs whole commands from the command layer down to a fake transport and back up through the
 * reply decoder. A command fills TxData, sets a trim or graphic flag and lets the exchange write
 * the frame and read the replies that the flag calls for; afterwards the buffer and flag are
 * clear. Replies queued in the fake stand for the instrument, so what is left in the queue and the
 * list of read time-outs show how many reads took place.
 */
#include <gtest/gtest.h>

#include "protocol/CommandExchange.h"
#include "protocol/InstrumentCommands.h"
#include "protocol/ReplyDecoder.h"
#include "support/FakeTransport.h"
#include "support/Hex.h"
#include "support/RecordingMessageSink.h"

namespace sorvain {
namespace {

using test::FrameHex;
using test::P;

struct ExchangeFixture : ::testing::Test {
    test::FakeTransport transport;
    ExchangeState state;
    test::RecordingMessageSink sink;
    DeviceLink link{transport, state, sink};
    ReplyDecoder decoder{state, sink};
    CommandExchange exchange{state, link, sink};
    InstrumentCommands commands{state, exchange};
    std::vector<int> rowsSeen;  // row numbers in arrival order
    int paramReplies = 0;

    void SetUp() override {
        // Joins the link to the decoder, and the decoder to the consumers below. Without these
        // handlers replies would be read but neither rows nor parameters would be counted.
        link.SetReplyHandler([this](const InputReport& r) { decoder.Decode(r); });
        // Takes the row number from the shared RxData, which must already hold the current reply
        // when the consumer is called.
        decoder.SetRowConsumer([this](const RowReply&) { rowsSeen.push_back(state.RxData[5]); });
        decoder.SetParamConsumer([this](const QueryReply&) { ++paramReplies; });
        ASSERT_TRUE(link.OpenDevice());
    }
    // Builds only the bytes that the tests need: the group in byte 2, the row type in byte 4 and
    // the row number in byte 5. The rest is zero.
    static Packet Row(uint8_t type, uint8_t row) {
        Packet p{};
        p[2] = 0x02;
        p[4] = type;
        p[5] = row;
        return p;
    }
};

TEST_F(ExchangeFixture, RowLoopReadsUntilTheLastRow) {
    for (uint8_t r = 0; r < 12; ++r)
        transport.replies.push_back(Row(0x02, r));
    transport.replies.push_back(Row(0x02, 0));  // must stay unread
    commands.CaptureFrame(0, false, false);
    // Rows 0 to 11 make a 12x12 frame. Row 11 clears MoreRows and ends the loop, so the thirteenth
    // reply stays in the queue.
    EXPECT_EQ(rowsSeen.size(), 12u);
    EXPECT_EQ(state.MoreRows, 0);
    EXPECT_EQ(transport.replies.size(), 1u);
}

TEST_F(ExchangeFixture, RowLoopStopsOnAFailedReadAndKeepsMoreRows) {
    for (uint8_t r = 0; r < 5; ++r)
        transport.replies.push_back(Row(0x02, r));
    commands.CaptureFrame(0, false, false);
    EXPECT_EQ(rowsSeen.size(), 5u);
    EXPECT_EQ(state.MoreRows, 1);
    // Five reads bring rows and the sixth finds the queue empty and fails, which ends the loop.
    // MoreRows staying 1 is the sign that the frame was cut short.
    EXPECT_EQ(transport.readTimeouts.size(), 6u);
}

TEST_F(ExchangeFixture, GraphicFlag2WithMoreRowsClearWritesAndReadsNothing) {
    BuildCaptureFrame(state.TxData, 0, false, false);
    // Set by hand, bypassing CaptureFrame, to show that the read loop tests MoreRows before its
    // first read.
    state.MoreRows = 0;
    state.GraphicFlag = 2;
    exchange.OnGraphicCmd();
    EXPECT_EQ(transport.written.size(), 1u);
    EXPECT_TRUE(transport.readTimeouts.empty());
}

TEST_F(ExchangeFixture, TrimFlag2ReadsExactlyFourEvenWhenTheFirstFails) {
    transport.whenEmpty = ReadOutcome::Failed;
    commands.ReadEepromTrim(0);
    // The first read fails and closes the link; the other three fail at once without waiting.
    EXPECT_EQ(transport.readTimeouts.size(), 1u);
    EXPECT_EQ(sink.statuses.size(), 5u);  // detected + four read failures
}

TEST_F(ExchangeFixture, TrimFlag2ReadsFourReplies) {
    // One reply more than the command takes, so that a fifth read would show as an empty queue.
    for (int i = 0; i < 5; ++i)
        transport.replies.push_back(P("00 00 04 00 2D"));
    commands.ReadEepromTrim(1);
    EXPECT_EQ(paramReplies, 4);
    EXPECT_EQ(transport.replies.size(), 1u);
}

TEST_F(ExchangeFixture, AfterEverySendTxDataAndFlagsAreClearEvenWhenTheWriteFailed) {
    // SetRampgen goes out by the trim flag and SetChannelMask by the graphic flag, so each pass
    // covers both ways of sending.
    for (bool failWrites : {false, true}) {
        transport.failWrites = failWrites;
        commands.SetRampgen(0x88);
        EXPECT_EQ(state.TxData, Packet{});
        EXPECT_EQ(state.TrimFlag, 0);
        commands.SetChannelMask(0x05);
        EXPECT_EQ(state.TxData, Packet{});
        EXPECT_EQ(state.GraphicFlag, 0);
    }
}

TEST_F(ExchangeFixture, WrongFlagsSendNothingAndKeepTheFlag) {
    // Neither value is one that its handler accepts. A refused flag is left alone, unlike after a
    // send, where it is cleared.
    state.GraphicFlag = 3;
    exchange.OnGraphicCmd();
    state.TrimFlag = 0;
    exchange.OnTrimCmd();
    EXPECT_EQ(sink.MessageTexts(), (std::vector<std::string>{"Please Send Graphic Flag Correctly",
                                                             "Please Send Trim Flag Correctly"}));
    EXPECT_EQ(state.GraphicFlag, 3);
    EXPECT_TRUE(transport.written.empty());
}

TEST_F(ExchangeFixture, BackToBackCommandsAreWrittenInOrderEachWithItsReply) {
    // One reply per command: the queue is empty at the end only if each command read its own.
    transport.replies = {P("00 00 01"), P("00 00 01")};
    commands.SelectChip(2);
    commands.SetIntTime(1.0f);
    ASSERT_EQ(transport.written.size(), 2u);
    EXPECT_EQ(FrameHex(transport.written[0]), "AA 01 03 26 02 00 2C 17 17");
    EXPECT_EQ(FrameHex(transport.written[1]), "AA 01 05 20 00 00 80 3F E5 17 17");
    EXPECT_TRUE(transport.replies.empty());
}

TEST_F(ExchangeFixture, SelectChipAboveThreeSendsNothing) {
    commands.SelectChip(4);
    EXPECT_TRUE(transport.written.empty());
}

TEST_F(ExchangeFixture, FirmwareQueryIsDirectAndLeavesTxData) {
    // The text is made from the bytes after 0x27: function code 3, version 1 and 07, then 0x12,
    // 0x0C and 0x10, which are year 18, month 12 and day 16.
    transport.replies = {P("00 00 04 00 27 03 01 07 12 0C 10")};
    exchange.QueryFirmwareDirect();
    EXPECT_EQ(state.FwVersionText, "FW Version:  1.07, FuncCode:  3, ( Release date: 12-16-2018 )");
    // Unlike the commands above, the direct query leaves its frame in TxData.
    EXPECT_EQ(FrameHex(state.TxData), "AA 04 05 27 00 00 00 00 30 17 17");

    // With no device attached the query only changes the text; the count of one write is still
    // that of the first query.
    state.DeviceAttached = 0;
    exchange.QueryFirmwareDirect();
    EXPECT_EQ(state.FwVersionText, "Device not detected");
    EXPECT_EQ(transport.written.size(), 1u);
}

}  // namespace
}  // namespace sorvain
