/*
 * Drives a DeviceLink over a HidapiTransport whose hidapi calls end in a scripted fake, and checks
 * both what reached the fake and what the link told its user. A test scripts the interfaces,
 * replies and points of failure, then opens, writes or reads, and last compares the fake's record
 * of calls with the statuses and messages in the sink. Script and record are shared through free
 * functions, so they are reset before a transport is made, and the interfaces must be scripted
 * before the device is opened. A few tests call the transport directly, for matters the link does
 * not show.
 */
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "FakeHidapi.h"
#include "protocol/DeviceLink.h"
#include "protocol/InstrumentMatch.h"
#include "protocol/hid/HidapiTransport.h"
#include "support/RecordingMessageSink.h"

namespace sorvain {
namespace {

using namespace std::chrono_literals;
using fakehid::Interface;
using fakehid::OpenResult;

// The ids are the ones the search matches, so tests vary only the path, the serial number and how
// an open ends.
Interface Instrument(std::string path, std::wstring serial, OpenResult open = OpenResult::Opens) {
    return {std::move(path), kVendorId, kProductId, std::move(serial), L"Maker", L"Sensor", open};
}

// Its ids are not the instrument's, so a search has to pass over it although it would open.
const Interface kKeyboard{"/dev/hidraw0", 0x046D,      0xC31C,           L"",
                          L"Keys Inc",    L"Keyboard", OpenResult::Opens};

// The device link over the hidapi transport over the fake hidapi.
struct HidFixture : ::testing::Test {
    // The reset comes first so that the new transport's own init is in the record; a later test
    // expects exactly one init and one exit.
    void SetUp() override {
        fakehid::Reset();
        transport = std::make_unique<HidapiTransport>();
        link = std::make_unique<DeviceLink>(*transport, state, sink);
        // The handler is given a reference, so each report is copied and can be checked after the
        // read has returned.
        link->SetReplyHandler([this](const InputReport& report) { replies.push_back(report); });
    }
    // Replaces only the list of interfaces. Replies and failure points set through Edit stay, so
    // the two can be combined in either order.
    void Script(std::vector<Interface> interfaces) {
        fakehid::Edit([&](fakehid::Script& s) { s.interfaces = std::move(interfaces); });
    }

    // Members are destroyed in reverse order: the link goes before the transport, sink and state
    // it was built on.
    ExchangeState state;
    test::RecordingMessageSink sink;
    std::unique_ptr<HidapiTransport> transport;
    std::unique_ptr<DeviceLink> link;
    std::vector<InputReport> replies;
};

TEST_F(HidFixture, EveryWriteIs65BytesWithReportIdZero) {
    Script({Instrument("/dev/hidraw1", L"A")});
    ASSERT_TRUE(link->OpenDevice());
    for (int n = 0; n < 2; ++n) {
        // Write 0 starts at 0xA0 and write 1 at 0xA1, so a stale or shifted buffer would show. The
        // highest value is 0xA0 + 1 + 63 = 0xE0, so no byte wraps and no payload byte is 0.
        for (size_t i = 0; i < state.TxData.size(); ++i)
            state.TxData[i] = static_cast<uint8_t>(0xA0 + n + i);
        link->WriteReport();
    }
    const auto writes = fakehid::Recorded().writes;
    ASSERT_EQ(writes.size(), 2u);
    for (int n = 0; n < 2; ++n) {
        // 65 is the report id byte plus 64 bytes of payload; TxData[i] therefore lies at index i +
        // 1.
        ASSERT_EQ(writes[n].size(), 65u);
        EXPECT_EQ(writes[n][0], 0);
        for (size_t i = 0; i < 64; ++i)
            ASSERT_EQ(writes[n][i + 1], static_cast<uint8_t>(0xA0 + n + i)) << n << " " << i;
    }
    // Writes that succeed add no status, so the one from opening stands alone.
    EXPECT_EQ(sink.statuses, std::vector<std::string>{"KDR70 Device Detected"});
}

TEST_F(HidFixture, AWriteThatFailsClosesTheLinkAndLaterWritesFailAtOnce) {
    Script({Instrument("/dev/hidraw1", L"A")});
    // Counted from 0: the first write passes and the second fails.
    fakehid::Edit([](fakehid::Script& s) { s.writesFailFrom = 1; });
    ASSERT_TRUE(link->OpenDevice());
    link->WriteReport();
    EXPECT_EQ(state.DeviceFound, 1);
    link->WriteReport();
    link->WriteReport();
    EXPECT_EQ(sink.statuses,
              (std::vector<std::string>{"KDR70 Device Detected", "Can't write to device",
                                        "Can't write to device"}));
    EXPECT_EQ(state.DeviceFound, 0);
    const fakehid::Calls calls = fakehid::Recorded();
    // Only the first write is in the record. The second failed, and the third found the link
    // closed already, so it added a status but no second close.
    EXPECT_EQ(calls.writes.size(), 1u);
    EXPECT_EQ(calls.closed, std::vector<std::string>{"/dev/hidraw1"}) << "closed once";
}

TEST_F(HidFixture, A64ByteReplyArrivesBehindAZero) {
    Script({Instrument("/dev/hidraw1", L"A")});
    // The values run from 1 to 64, so the 0 expected in front cannot be part of the reply.
    std::vector<uint8_t> reply(64);
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<uint8_t>(i + 1);
    fakehid::Edit([&](fakehid::Script& s) { s.replies = {reply}; });
    ASSERT_TRUE(link->OpenDevice());
    ASSERT_TRUE(link->ReadReport());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0][0], 0);
    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), replies[0].begin() + 1));
    // The transport asks for 64 bytes, not 65, since the device sends no report id; the leading 0
    // is added on this side.
    EXPECT_EQ(fakehid::Recorded().readLengths, std::vector<size_t>{64});
}

TEST_F(HidFixture, ZeroIsATimeOutAndMinusOneAFailure) {
    struct Case {
        const char* name;
        bool fails;
        const char* status;
    };
    for (const Case& c : {Case{"nothing within the wait", false, "ReadFile timeout"},
                          Case{"read gives -1", true, "Can't read from device"}}) {
        // Each case gets its own transport, state, sink and link, because both outcomes close the
        // link and would spoil the next case.
        fakehid::Reset();
        HidapiTransport t;
        ExchangeState s;
        test::RecordingMessageSink k;
        DeviceLink l(t, s, k);
        fakehid::Edit([&](fakehid::Script& script) {
            script.interfaces = {Instrument("/dev/hidraw1", L"A")};
            // 0 makes the very first read fail; -1 lets no read fail, and as no replies are
            // scripted the wait runs out.
            script.readsFailFrom = c.fails ? 0 : -1;
        });
        // 250 ms is no multiple of the 100 ms slice, so the last slice has to be the remainder:
        // 100 + 100 + 50. A failing read ends within the first slice.
        l.SetReadTimeoutMs(250);
        ASSERT_TRUE(l.OpenDevice()) << c.name;
        EXPECT_FALSE(l.ReadReport()) << c.name;
        EXPECT_EQ(k.statuses.back(), c.status) << c.name;
        // A time-out costs the link its device just as a failure does; only the status text tells
        // them apart.
        EXPECT_EQ(s.DeviceFound, 0) << c.name;
        const fakehid::Calls calls = fakehid::Recorded();
        EXPECT_EQ(calls.closed, std::vector<std::string>{"/dev/hidraw1"}) << c.name;
        // The wait goes in slices, so that a cancel is seen between them.
        const std::vector<int> slices =
            c.fails ? std::vector<int>{100} : std::vector<int>{100, 100, 50};
        EXPECT_EQ(calls.readWaits, slices) << c.name;
    }
}

TEST_F(HidFixture, ACancelFromAnotherThreadEndsALongWaitAtOnce) {
    Script({Instrument("/dev/hidraw1", L"A")});
    ASSERT_TRUE(transport->Open("/dev/hidraw1"));
    std::array<uint8_t, kReportSize> report{};
    // The async policy forces a second thread. A deferred call would run only in get(), after the
    // cancel.
    auto reading = std::async(std::launch::async,
                              [&] { return transport->Read(report, kDefaultReadTimeoutMs); });
    // Gives the other thread time to enter its wait, so that the cancel meets a read under way.
    std::this_thread::sleep_for(30ms);
    const auto cancelled = std::chrono::steady_clock::now();
    transport->Cancel();
    ASSERT_EQ(reading.wait_for(2s), std::future_status::ready);
    // A cancel is seen at the latest when the current 100 ms slice ends, and 50 ms are left for
    // scheduling.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 150ms);
    // A cancelled read counts as failed, not as timed out. After get() the other thread no longer
    // uses report, which the write below reads.
    EXPECT_EQ(reading.get(), ReadOutcome::Failed);
    EXPECT_FALSE(transport->Write(report)) << "nothing is written after a cancel";
}

TEST_F(HidFixture, TheFirstMatchInEnumerationOrderIsOpenedAndAnEarlierOneClosed) {
    Script({kKeyboard, Instrument("/dev/hidraw2", L"A"), Instrument("/dev/hidraw3", L"B")});
    ASSERT_TRUE(link->OpenDevice());
    // Searching again opens the same node anew and closes the earlier handle: two opens, one
    // close, one handle left.
    ASSERT_TRUE(link->OpenDevice());
    const fakehid::Calls calls = fakehid::Recorded();
    EXPECT_EQ(calls.opened, (std::vector<std::string>{"/dev/hidraw2", "/dev/hidraw2"}));
    EXPECT_EQ(calls.closed, std::vector<std::string>{"/dev/hidraw2"});
    EXPECT_EQ(calls.openHandles, 1);
    // Every list that hidapi hands out has to be given back.
    EXPECT_EQ(calls.freedEnumerations, calls.enumerations);
    // Destroying the transport closes the handle still open and then shuts hidapi down, which the
    // counts below show.
    transport.reset();
    EXPECT_EQ(fakehid::Recorded().openHandles, 0);
    EXPECT_EQ(fakehid::Recorded().inits, 1);
    EXPECT_EQ(fakehid::Recorded().exits, 1);
}

TEST_F(HidFixture, AnInterfaceThatFailsToOpenGivesTheSpecifiedTexts) {
    Script({Instrument("/dev/hidraw1", L"A", OpenResult::Fails)});
    // True means that a matching interface was found, not that it could be opened.
    EXPECT_TRUE(link->OpenDevice());
    link->WriteReport();
    EXPECT_FALSE(link->ReadReport());
    EXPECT_EQ(sink.statuses,
              (std::vector<std::string>{"KDR70 Device Detected", "Can't write to device",
                                        "ReadFile timeout"}));
    // A plain failure to open adds no message; only a denied one does.
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(fakehid::Recorded().readWaits.empty()) << "no wait without an open interface";
}

TEST_F(HidFixture, NoPermissionAddsOneMessageNamingTheNodeAndTheRule) {
    Script({Instrument("/dev/hidraw4", L"A", OpenResult::Denied)});
    EXPECT_TRUE(link->OpenDevice());
    EXPECT_TRUE(link->OpenDevice());  // an unrelated device came or went
    EXPECT_EQ(sink.statuses,
              (std::vector<std::string>{"KDR70 Device Detected", "KDR70 Device Detected"}));
    // The status is repeated for each search, but the message about permissions comes once for the
    // same node.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].text.find("/dev/hidraw4"), std::string::npos);
    EXPECT_NE(sink.messages[0].text.find("70-sorvain.rules"), std::string::npos);
}

TEST_F(HidFixture, ANodeThisUserMayNotOpenCountsAsDeniedWhateverErrnoSays) {
    // Root passes permission checks, so the node below would not be denied.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open any node";
    // The process id keeps test runs going on at the same time from sharing a node.
    const std::string node =
        (std::filesystem::temp_directory_path() / ("hidraw-" + std::to_string(::getpid())))
            .string();
    std::ofstream(node).put('x');
    std::filesystem::permissions(node, std::filesystem::perms::none);
    // The fake reports a plain failure for both paths, so the transport must look at the node
    // itself to tell denied from missing.
    Script({Instrument(node, L"A", OpenResult::Fails),
            Instrument("/nonexistent", L"B", OpenResult::Fails)});
    EXPECT_FALSE(transport->Open(node));
    EXPECT_TRUE(transport->LastOpenDenied());
    EXPECT_FALSE(transport->Open("/nonexistent"));
    // The answer belongs to the latest open, so the earlier denial must not linger.
    EXPECT_FALSE(transport->LastOpenDenied()) << "a node that is not there is no permission matter";
    std::filesystem::remove(node);
}

TEST_F(HidFixture, AChosenInstrumentIsOpenedAndReopenedWhenItComesBack) {
    Script({Instrument("/dev/hidraw2", L"A"), Instrument("/dev/hidraw3", L"B")});
    // The choice is a serial number here, and it must win over the instrument that is enumerated
    // first.
    link->SetChosenDevice("B");
    ASSERT_TRUE(link->OpenDevice());
    // It goes away: the link fails, then the search after the removal finds no match.
    fakehid::Edit([](fakehid::Script& s) {
        // Reads now fail, and pop_back takes B, the last entry, out of the list. A stays.
        s.gone = true;
        s.interfaces.pop_back();
    });
    EXPECT_FALSE(link->ReadReport());
    EXPECT_EQ(sink.statuses.back(), "Can't read from device");
    // A is still plugged in, but another instrument is not taken in place of the chosen one.
    EXPECT_FALSE(link->OpenDevice());
    EXPECT_EQ(sink.statuses.back(), "Device Not Detected");
    // It comes back on another node and is found by its serial number.
    fakehid::Edit([](fakehid::Script& s) {
        s.gone = false;
        s.interfaces.push_back(Instrument("/dev/hidraw7", L"B"));
    });
    EXPECT_TRUE(link->OpenDevice());
    EXPECT_EQ(fakehid::Recorded().opened,
              (std::vector<std::string>{"/dev/hidraw3", "/dev/hidraw7"}));

    // A path works as a choice too, and it leads away from B while B is still present.
    link->SetChosenDevice("/dev/hidraw2");
    EXPECT_TRUE(link->OpenDevice());
    EXPECT_EQ(fakehid::Recorded().opened.back(), "/dev/hidraw2");
}

TEST_F(HidFixture, ListingGivesTheSystemsStringsAndWhetherEachOpens) {
    Script({kKeyboard, Instrument("/dev/hidraw1", L"S-\u00e9\u20ac", OpenResult::Opens),
            Instrument("/dev/hidraw2", L"S2", OpenResult::Denied),
            Instrument("/dev/hidraw3", L"", OpenResult::Fails)});
    const std::vector<InstrumentListing> found = ListInstruments(*transport);
    // Four interfaces are scripted, but the keyboard is left out. The instruments that do not open
    // are still listed, each with its reason.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].info.path, "/dev/hidraw1");
    // The wide string arrives as UTF-8: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
    EXPECT_EQ(found[0].info.serialNumber, "S-\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(found[0].info.manufacturer, "Maker");
    EXPECT_EQ(found[0].info.product, "Sensor");
    EXPECT_EQ(found[0].access, InterfaceAccess::Opens);
    EXPECT_EQ(found[1].access, InterfaceAccess::Denied);
    EXPECT_EQ(found[2].access, InterfaceAccess::Fails);
    EXPECT_EQ(fakehid::Recorded().openHandles, 0) << "every probe is closed again";
}

}  // namespace
}  // namespace sorvain
