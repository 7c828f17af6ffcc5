/*
 * Drives the device link against a fake transport and checks how it finds, opens, writes, reads
 * and closes an instrument. The link reports through two channels that the tests read: the shared
 * exchange state, with its DeviceAttached and DeviceFound flags, and the status texts in the
 * message sink. A search sets both flags; a failed write or read closes the link and clears
 * DeviceFound alone. After that, reads and writes fail at once until a device is opened again.
 */
#include <gtest/gtest.h>

#include "protocol/DeviceLink.h"
#include "support/FakeTransport.h"
#include "support/RecordingMessageSink.h"

namespace sorvain {
namespace {

using test::FakeTransport;
using test::RecordingMessageSink;

struct LinkFixture : ::testing::Test {
    FakeTransport transport;
    ExchangeState state;
    RecordingMessageSink sink;
    // Declared after the transport, state and sink that it is built from, since members are
    // initialised in order.
    DeviceLink link{transport, state, sink};
    int decoded = 0;

    void SetUp() override {
        // Counts the replies that get as far as the decoder, so a test can tell a report that was
        // passed on from one that was dropped.
        link.SetReplyHandler([this](const InputReport&) { ++decoded; });
    }
};

TEST_F(LinkFixture, OpensOnlyTheFirstMatchingInterface) {
    // The first entry has other IDs, and the second has the right ones but can't be used, so the
    // search must go on past both and stop at the third.
    transport.interfaces = {{"other", 0x1234, 0x5678, true},
                            {"unreadable", kVendorId, kProductId, false},
                            {"first", kVendorId, kProductId, true},
                            {"second", kVendorId, kProductId, true}};
    EXPECT_TRUE(link.OpenDevice());
    EXPECT_EQ(transport.opened, std::vector<std::string>{"first"});
    EXPECT_EQ(sink.statuses.back(), "KDR70 Device Detected");
    EXPECT_EQ(state.DeviceAttached, 1);
    EXPECT_EQ(state.DeviceFound, 1);
}

TEST_F(LinkFixture, NoInterfacesMeansNotDetectedEvenAfterAnEarlierFind) {
    ASSERT_TRUE(link.OpenDevice());
    // The fake offers a matching interface by default, which is why the first search succeeded.
    // The second search must also drop the link that was open, as the last check shows.
    transport.interfaces.clear();
    EXPECT_FALSE(link.OpenDevice());
    EXPECT_EQ(sink.statuses.back(), "Device Not Detected");
    EXPECT_EQ(state.DeviceAttached, 0);
    EXPECT_EQ(state.DeviceFound, 0);
    EXPECT_FALSE(transport.open);
}

TEST_F(LinkFixture, ReopenClosesTheEarlierInterfaceFirst) {
    ASSERT_TRUE(link.OpenDevice());
    ASSERT_TRUE(link.OpenDevice());
    EXPECT_EQ(transport.closes, 1);
    EXPECT_EQ(transport.opened.size(), 2u);
}

TEST_F(LinkFixture, WritesReportIdZeroAndTheCommandBuffer) {
    ASSERT_TRUE(link.OpenDevice());
    // Marks the first and the last of the 64 bytes, so a report that was shifted or cut short
    // would not compare equal.
    state.TxData[0] = 0xAA;
    state.TxData[63] = 0x42;
    link.WriteReport();
    ASSERT_EQ(transport.written.size(), 1u);
    EXPECT_EQ(transport.written[0], state.TxData);
}

struct FailureCase {
    const char* name;
    bool failWrite;
    ReadOutcome readOutcome;
    const char* status;
};

// Each case builds its own link, so that the count of closes starts at zero and no earlier failure
// shows in its flags.
TEST_F(LinkFixture, EveryFailureClosesTheLinkAndSaysWhy) {
    const FailureCase cases[] = {
        {"write failure", true, ReadOutcome::Completed, "Can't write to device"},
        {"read time-out", false, ReadOutcome::TimedOut, "ReadFile timeout"},
        {"read failure", false, ReadOutcome::Failed, "Can't read from device"},
    };
    for (const auto& c : cases) {
        FakeTransport t;
        ExchangeState s;
        RecordingMessageSink k;
        DeviceLink l(t, s, k);
        ASSERT_TRUE(l.OpenDevice());
        t.failWrites = c.failWrite;
        // What the fake answers once no reply is queued. None is queued here, so the first read
        // meets it.
        t.whenEmpty = c.readOutcome;
        if (c.failWrite) {
            l.WriteReport();
        } else {
            EXPECT_FALSE(l.ReadReport()) << c.name;
        }
        EXPECT_EQ(k.statuses.back(), c.status) << c.name;
        EXPECT_EQ(s.DeviceFound, 0) << c.name;
        EXPECT_EQ(s.DeviceAttached, 1) << c.name << ": only the next search changes it";
        EXPECT_FALSE(t.open) << c.name;
        EXPECT_EQ(t.closes, 1) << c.name;
    }
}

TEST_F(LinkFixture, NothingWaitsOnceTheLinkIsDown) {
    ASSERT_TRUE(link.OpenDevice());
    transport.whenEmpty = ReadOutcome::TimedOut;
    EXPECT_FALSE(link.ReadReport());
    ASSERT_EQ(transport.readTimeouts.size(), 1u);
    EXPECT_EQ(transport.readTimeouts[0], kDefaultReadTimeoutMs);

    // After the time-out: writes fail at once, reads fail at once, nothing is closed twice.
    link.WriteReport();
    EXPECT_EQ(sink.statuses.back(), "Can't write to device");
    EXPECT_FALSE(link.ReadReport());
    EXPECT_EQ(sink.statuses.back(), "ReadFile timeout");
    EXPECT_EQ(transport.readTimeouts.size(), 1u) << "no read reached the transport";
    EXPECT_EQ(transport.closes, 1);
    EXPECT_TRUE(transport.written.empty());
}

TEST_F(LinkFixture, ReadWithoutAnyInstrumentEverOpenedFailsAtOnce) {
    transport.interfaces.clear();
    EXPECT_FALSE(link.OpenDevice());
    EXPECT_FALSE(link.ReadReport());
    // No earlier time-out exists to repeat, so the general text appears.
    EXPECT_EQ(sink.statuses.back(), "Can't read from device");
    EXPECT_TRUE(transport.readTimeouts.empty());
}

TEST_F(LinkFixture, ReportLongerThan65WarnsOnEveryReadAndStillDecodes) {
    // A length over 65 is only warned about. The warning comes with each read, not once per
    // opening, and both replies still reach the handler.
    transport.inputLength = 70;
    ASSERT_TRUE(link.OpenDevice());
    transport.replies = {Packet{}, Packet{}};
    EXPECT_TRUE(link.ReadReport());
    EXPECT_TRUE(link.ReadReport());
    EXPECT_EQ(sink.MessageTexts(),
              (std::vector<std::string>{"The length of received data is over 65",
                                        "The length of received data is over 65"}));
    EXPECT_EQ(decoded, 2);
}

TEST_F(LinkFixture, ReadTimeOutCanBeSet) {
    ASSERT_TRUE(link.OpenDevice());
    // Set after opening, and it applies to the next read.
    link.SetReadTimeoutMs(50);
    transport.replies = {Packet{}};
    EXPECT_TRUE(link.ReadReport());
    EXPECT_EQ(transport.readTimeouts.back(), 50);
}

}  // namespace
}  // namespace sorvain
