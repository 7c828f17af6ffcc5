#pragma once

#include <ctime>
#include <string>

namespace sorvain {

// Calendar fields of a local time. A default-constructed value stands for a failed conversion:
// it prints as year 0, month 0, day 0 and -1 for hour, minute and second.
struct LocalTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;
    int hour = -1;
    int minute = -1;
    int second = -1;

    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// The local time of t; the failed value when the platform cannot convert it.
LocalTime ToLocalTime(std::time_t t);

// Appends "YYYY-MM-DD_HHMMSS" as used in file names and in the capture-settings text.
void AppendTimeStamp(std::string& out, const LocalTime& time);
std::string FormatTimeStamp(const LocalTime& time);

}  // namespace sorvain
