/*
 * Checks what the session makes of packets coming back from an instrument: power state,
 * temperature and EEPROM blocks. A fake instrument answers through the transport, so a test sets
 * its fields first, then triggers an action and reads the state and the UI records. A temperature
 * reply is summed into a raw value and calibrated with the first chip's slope and offset before it
 * is shown. EEPROM blocks are filtered by number and checked for parity, then stored and decoded
 * into trim data.
 */
#include <gtest/gtest.h>

#include "settings/TrimText.h"
#include "support/FakeInstrument.h"
#include "support/FrameText.h"
#include "support/SessionFixture.h"

namespace sorvain {
namespace {

using namespace test::frame;
using test::EepromChip;
using test::EepromReply;
using Frames = std::vector<std::string>;

// The instrument is attached to the transport once, in `SetUp`; tests that call `MakeSession`
// again go on with the same instrument.
struct Replies : test::SessionFixture {
    test::FakeInstrument instrument;

    void SetUp() override {
        // The base set-up has to come first, so that the instrument hooks into a transport that is
        // ready.
        SessionFixture::SetUp();
        instrument.Attach(transport);
    }
    void StartWithTrim(const std::vector<test::TrimSection>& sections) {
        WriteFile("Trim/trim.dat", test::TrimText(sections));
        session->StartUp();
        ASSERT_EQ(session->State().DeviceAttached, 1);
        TakeWritten();
        ui.temperatureTexts.clear();
        ui.messages.clear();
    }
    // One chip, no trim file: the start-up reads chip 0's EEPROM through the instrument.
    void StartWithEepromOfOneChip() {
        WriteFile("Config.json", R"({"NumChipsInstalled":1})");
        session->StartUp();
    }
};

TEST_F(Replies, PowerStateFollowsTheQueryReply) {
    StartWithTrim(test::NumberedSections(1));
    // Going back to 0 shows that the state follows each reply and does not merely latch on.
    for (uint8_t power : {0, 1, 0}) {
        SCOPED_TRACE(static_cast<int>(power));
        instrument.power = power;
        session->OnOpenDevice();
        EXPECT_EQ(session->State().g_bPowerOn, power);
    }
}

TEST_F(Replies, TemperatureIsCalibratedWithTheFirstChip) {
    struct Case {
        // Slope and offset per chip; an empty value leaves the calibration line out of that chip's
        // trim section.
        std::optional<std::pair<double, double>> chip1, chip2;
        const char* shown;
        float value;
    } cases[] = {
        {std::nullopt, std::pair{3.0, 3.0}, "25.00", 25.0f},  // slope 1, offset 0
        {std::pair{0.5, 10.0}, std::pair{2.0, -1.0}, "22.50", 22.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto sections = test::NumberedSections(2);
        sections[0].temperature = c.chip1;
        sections[1].temperature = c.chip2;
        MakeSession();
        StartWithTrim(sections);
        instrument.temperature = 25.0f;
        session->OnSensorTemp();
        // Chip 0 is selected before the reading, matching the calibration, which also comes from
        // the first section.
        EXPECT_EQ(TakeWritten(), (Frames{Select(0), ReadTemp()}));
        EXPECT_EQ(ui.temperatureTexts, std::vector<std::string>{c.shown});
        EXPECT_EQ(session->State().g_fSensorTemp, c.value);
    }
}

TEST_F(Replies, EveryTemperatureReplyOfOnePressAddsUpButPressesStartFromZero) {
    StartWithTrim(test::NumberedSections(1));
    // A temperature reply that answers the chip selection counts as well.
    transport.responder = [this](const Packet& frame) {
        // A sent frame has its type at byte 3, whereas the reply built below has it at byte 4,
        // after the command at byte 2.
        if (frame[3] != kTypeSelectChip)
            return instrument.Answer(frame);
        Packet reply{};
        reply[2] = kCmdQuery;
        reply[4] = kTypeSensorTemp;
        test::FakeInstrument::PutTemperature(reply, 5.0f);
        return std::vector<Packet>{reply};
    };
    instrument.temperature = 20.0f;
    session->OnSensorTemp();
    session->OnSensorTemp();
    // Each press gets 5 from the selection and 20 from the query, 25 in all. If the sum carried
    // over, the second text would be 50.00.
    EXPECT_EQ(ui.temperatureTexts, (std::vector<std::string>{"25.00", "25.00"}));
    EXPECT_EQ(session->State().g_fTempRaw, 25.0f);
}

TEST_F(Replies, TemperatureWithoutInstrumentWarnsAndKeepsTheLastValue) {
    StartWithTrim(test::NumberedSections(1));
    instrument.temperature = 31.5f;
    session->OnSensorTemp();
    // The interface has to vanish before the removal is reported, so that the session finds
    // nothing attached.
    transport.interfaces.clear();
    session->OnDeviceRemoval();
    // Frames, texts and statuses of the successful reading are set aside here; what the checks
    // below see belongs to the refused press.
    TakeWritten();
    ui.temperatureTexts.clear();
    const auto statuses = ui.deviceStatuses;

    session->OnSensorTemp();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "KDR70 Device Not Attached");
    EXPECT_EQ(ui.messages[0].caption, "Sorvain");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(ui.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(session->State().g_fSensorTemp, 31.5f);
    EXPECT_TRUE(ui.temperatureTexts.empty());
    EXPECT_TRUE(transport.written.empty());
    EXPECT_EQ(ui.deviceStatuses, statuses);  // no write was tried
}

TEST_F(Replies, ParityErrorIsShownOncePerBadBlockAndTheBlockIsKept) {
    const auto image = EepromChip{'A', 123}.Image();
    const Packet bad1 = EepromReply(image, 1, 0x01);  // the content sums to 0
    const Packet bad3 = EepromReply(image, 3, 0x5A);
    // Blocks 0 and 2 keep their proper parity, so two messages, not four, are expected.
    instrument.eeprom[0] = {EepromReply(image, 0), bad1, EepromReply(image, 2), bad3};
    StartWithEepromOfOneChip();

    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{"Packet parity error!", "Packet parity error!"}));
    EXPECT_EQ(session->State().g_EepromBlocks[1], test::BlockOf(bad1));
    EXPECT_EQ(session->State().g_EepromBlocks[3], test::BlockOf(bad3));
    // The decode goes on with the data as it came.
    EXPECT_EQ(ui.calibrationStatuses.back(), "Device Trim Loaded: A123");
    EXPECT_EQ(session->TrimStore().m_chips[0].ChipName, "A123");
}

TEST_F(Replies, BlockNumberAboveThreeIsDropped) {
    // 4 is the first number past the valid 0 to 3, and 0xFF the largest a byte can hold.
    for (int number : {4, 0xFF}) {
        SCOPED_TRACE(number);
        MakeSession();
        const auto image = EepromChip{'A', 123}.Image();
        // The last reply has block 3's content and a matching parity but a wrong number, so the
        // number alone is the reason to drop it.
        instrument.eeprom[0] = {EepromReply(image, 0), EepromReply(image, 1), EepromReply(image, 2),
                                EepromReply(image, 3, std::nullopt, number)};
        ui.messages.clear();
        StartWithEepromOfOneChip();

        EXPECT_EQ(session->State().g_EepromBlocks[2], test::BlockOf(EepromReply(image, 2)));
        // Still an empty block: the stray packet was neither stored here nor wrapped round to
        // another slot.
        EXPECT_EQ(session->State().g_EepromBlocks[3], EepromBlock{});
        EXPECT_TRUE(ui.messages.empty());
        // Block 3 never arrived, so the chip did not load.
        EXPECT_EQ(ui.calibrationStatuses.back(), "Device Trim Data Not Loaded");
        EXPECT_FALSE(session->TrimStore().m_bEepromTrim);
        EXPECT_EQ(session->State().DeviceAttached, 1);
    }
}

}  // namespace
}  // namespace sorvain
