/*
 * Checks the text and value rules behind three settings dialogs: single integration time, channel
 * setup and kinetic run. The checks under test return a Checked result that carries either a value
 * or the message for the user, and the tables below pin both outcomes for each input. Integration
 * times go through two functions: one turns a float into edit text, the other parses text back,
 * and a round trip ties them together. Channel setup is judged as a whole set of entries, where
 * the first fault found decides the message.
 */
#include "sensor/DialogChecks.h"

#include <gtest/gtest.h>

namespace sorvain {
namespace {

constexpr const char* kNumber = "Enter a number.";
constexpr const char* kInteger = "Enter an integer.";

TEST(IntTimeDialog, EditShowsAtMostSixSignificantDigits) {
    // The nearest float to 65000.9 is 65000.8984375, which six significant digits bring back to
    // 65000.9. 1234567 has seven digits, so it turns to exponent form and loses its last one.
    const struct {
        float ms;
        const char* text;
    } cases[] = {{1.0f, "1"},           {0.1f, "0.1"},       {2.5f, "2.5"},
                 {65000.9f, "65000.9"}, {65000.0f, "65000"}, {1234567.0f, "1.23457e+06"},
                 {1e-7f, "1e-07"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IntTimeEditText(c.ms), c.text) << c.ms;
    }
}

// Text that is no number at all, or overflows like 1e999, gets the plain number message. A number
// that parses is then judged by its integer part: 65000.9 counts as 65000 and passes with its
// fraction kept, while 0.5 and -0.5 count as 0 and get the range message.
TEST(IntTimeDialog, ChecksTheNumberThenItsIntegerPart) {
    const char* range = "Enter an integer between 1 and 65000.";
    const struct {
        const char* text;
        float accepted;  // 0: refused
        const char* message;
    } cases[] = {
        {"1", 1.0f, ""},     {"  2.5\t", 2.5f, ""},     {"+7", 7.0f, ""},    {"1e3", 1000.0f, ""},
        {"1.", 1.0f, ""},    {"65000.9", 65000.9f, ""}, {"0.5", 0, range},   {"0", 0, range},
        {"-1", 0, range},    {"-0.5", 0, range},        {"65001", 0, range}, {"1e20", 0, range},
        {"", 0, kNumber},    {"  ", 0, kNumber},        {"abc", 0, kNumber}, {"1,5", 0, kNumber},
        {"1 2", 0, kNumber}, {"0x10", 0, kNumber},      {"inf", 0, kNumber}, {"nan", 0, kNumber},
        {"+-1", 0, kNumber}, {".", 0, kNumber},         {"1e", 0, kNumber},  {"1e999", 0, kNumber},
    };
    for (const auto& c : cases) {
        const Checked<float> checked = CheckIntTimeText(c.text);
        // Zero can mark a refusal because the smallest integer part accepted is 1.
        if (c.accepted != 0) {
            // The assertion ends the test before the next line would dereference an empty
            // optional.
            ASSERT_TRUE(checked.value) << c.text << ": " << checked.message;
            EXPECT_EQ(*checked.value, c.accepted) << c.text;
        } else {
            EXPECT_FALSE(checked.value) << c.text;
            EXPECT_EQ(checked.message, c.message) << c.text;
        }
    }
}

// Rounding to six significant digits shifts a value by at most 5 parts in a million, so the
// tolerance of 1e-5 times the value leaves room for that and for float rounding.
TEST(IntTimeDialog, ShownTextIsAcceptedBack) {
    for (float ms : {1.0f, 1.1f, 65000.9f, 12.3456f}) {
        const Checked<float> checked = CheckIntTimeText(IntTimeEditText(ms));
        ASSERT_TRUE(checked.value) << ms;
        EXPECT_NEAR(*checked.value, ms, ms * 1e-5f);
    }
}

TEST(ChannelSetupDialog, ChecksInExchangeOrder) {
    // Builds a case from the default entries plus one change. This isolates a fault only while the
    // defaults themselves pass, which the first case proves.
    const auto with = [](auto change) {
        ChannelSetupEntries e;
        change(e);
        return e;
    };
    const struct {
        const char* what;
        ChannelSetupEntries entries;
        const char* message;  // empty: accepted
    } cases[] = {
        {"defaults", ChannelSetupEntries{}, ""},
        {"highest items", with([](auto& e) {
             e.m_nChip1 = 3;
             e.m_nChannel1 = 7;
             e.m_nLed1 = 3;
         }),
         ""},
        {"chip before later faults", with([](auto& e) {
             // Three faults at once: the message must be the chip's 0 to 3, not the channel's 0 to
             // 7 or the time's range.
             e.m_nChip1 = 4;
             e.m_nChannel1 = 8;
             e.m_fIntTime1 = 0.0f;
         }),
         "Enter an integer between 0 and 3."},
        {"channel", with([](auto& e) { e.m_nChannel1 = 8; }), "Enter an integer between 0 and 7."},
        {"no selection", with([](auto& e) { e.m_nLed1 = -1; }),
         "Enter an integer between 0 and 3."},
        {"row 2 lists unchecked", with([](auto& e) {
             // Both values lie outside the ranges that row 1 enforces, yet the entries are
             // accepted.
             e.m_nChannel2 = 9;
             e.m_nChip2 = -1;
         }),
         ""},
        {"row 1 time low", with([](auto& e) { e.m_fIntTime1 = 0.5f; }),
         "Enter a number between 1 and 65000."},
        {"row 1 time high", with([](auto& e) { e.m_fIntTime1 = 65000.4f; }),
         "Enter a number between 1 and 65000."},
        {"row 1 time shown as 1", with([](auto& e) { e.m_fIntTime1 = 0.99999994f; }), ""},
        {"row 1 before row 2", with([](auto& e) {
             // Both times are bad. The limit of 65000 in the message shows that row 1 was
             // reported, since row 2 would name 66000.
             e.m_fIntTime1 = 70000.0f;
             e.m_fIntTime2 = 0.5f;
         }),
         "Enter a number between 1 and 65000."},
        {"row 2 wider range", with([](auto& e) { e.m_fIntTime2 = 66000.0f; }), ""},
        {"row 2 time low", with([](auto& e) { e.m_fIntTime2 = 0.1f; }),
         "Enter a number between 1 and 66000."},
        {"row 2 time high", with([](auto& e) { e.m_fIntTime2 = 66000.5f; }),
         "Enter a number between 1 and 66000."},
    };
    // Times here are compared with their fraction, so 65000.4 is refused although the integration
    // time dialog takes 65000.9. The float just below 1 passes because it shows as 1 at six
    // digits.
    for (const auto& c : cases) {
        const Checked<ChannelSetupEntries> checked = CheckChannelSetup(c.entries);
        EXPECT_EQ(checked.message, c.message) << c.what;
        // A value must be present exactly when the expected message is empty, so a result can't
        // carry both or neither.
        EXPECT_EQ(checked.value.has_value(), *c.message == '\0') << c.what;
    }
}

TEST(KineticDialog, IntervalAndCountMustBeIntegersInRange) {
    const struct {
        // A function pointer lets both kinetic checks share one table.
        Checked<int> (*check)(std::string_view);
        const char* text;
        int accepted;  // 0: refused
        const char* message;
    } cases[] = {
        {CheckKineticInterval, "1", 1, ""},
        {CheckKineticInterval, " 1000 ", 1000, ""},
        {CheckKineticInterval, "+5", 5, ""},
        {CheckKineticInterval, "0", 0, "Enter an integer between 1 and 1000."},
        {CheckKineticInterval, "1001", 0, "Enter an integer between 1 and 1000."},
        {CheckKineticInterval, "-3", 0, "Enter an integer between 1 and 1000."},
        {CheckKineticInterval, "99999999999999999999", 0, "Enter an integer between 1 and 1000."},
        {CheckKineticInterval, "-99999999999999999999", 0, "Enter an integer between 1 and 1000."},
        {CheckKineticInterval, "1.5", 0, kInteger},
        {CheckKineticInterval, "1e2", 0, kInteger},
        {CheckKineticInterval, "", 0, kInteger},
        {CheckKineticInterval, "-", 0, kInteger},
        {CheckKineticInterval, "5 s", 0, kInteger},
        {CheckKineticCount, "2", 2, ""},
        {CheckKineticCount, "5000", 5000, ""},
        {CheckKineticCount, "1", 0, "Enter an integer between 2 and 5000."},
        {CheckKineticCount, "5001", 0, "Enter an integer between 2 and 5000."},
        {CheckKineticCount, "ten", 0, kInteger},
    };
    for (const auto& c : cases) {
        const Checked<int> checked = c.check(c.text);
        // Zero lies outside both ranges, 1 to 1000 and 2 to 5000, so it can stand for an empty
        // value without hiding an accepted one.
        EXPECT_EQ(checked.value.value_or(0), c.accepted) << c.text;
        EXPECT_EQ(checked.message, c.message) << c.text;
    }
}

}  // namespace
}  // namespace sorvain
