/*
 * Checks that a time stamp prints at fixed widths and that seconds since 1970 become calendar
 * fields. The conversion tests run in the UtcZone fixture, because the fields they expect depend
 * on the zone.
 */
#include "acquisition/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace sorvain {
namespace {

TEST(LocalTimeTest, StampPadsEveryField) {
    EXPECT_EQ(FormatTimeStamp({2024, 3, 7, 9, 5, 3}), "2024-03-07_090503");
    EXPECT_EQ(FormatTimeStamp({999, 12, 31, 23, 59, 59}), " 999-12-31_235959");
    EXPECT_EQ(FormatTimeStamp(LocalTime{}), "   0-00-00_-01-01-01");
}

// Runs with the zone set to UTC so that the fields are known, then restores the zone.
class UtcZone : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            // Copied, since the setenv below may overwrite the text that getenv points to.
            saved_ = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(UtcZone, ConvertsToCalendarFieldsWithMonthsFromOne) {
    EXPECT_EQ(ToLocalTime(1709802303), (LocalTime{2024, 3, 7, 9, 5, 3}));
    EXPECT_EQ(ToLocalTime(946684799), (LocalTime{1999, 12, 31, 23, 59, 59}));
}

TEST_F(UtcZone, UnconvertibleTimeGivesTheFailedValue) {
    // With a 64-bit time_t the year of this time does not fit the int in std::tm, so there are no
    // fields to give.
    EXPECT_EQ(ToLocalTime(std::numeric_limits<std::time_t>::max()), LocalTime{});
}

}  // namespace
}  // namespace sorvain
