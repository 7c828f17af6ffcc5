/*
 * Converts a time to local calendar fields and prints them as a fixed-layout stamp.
 */
#include "acquisition/LocalTime.h"

#include <cstdio>

namespace sorvain {

LocalTime ToLocalTime(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    // The two platform calls take their arguments in opposite order and report success
    // differently.
    const bool ok = localtime_s(&tm, &t) == 0;
#else
    const bool ok = localtime_r(&t, &tm) != nullptr;
#endif
    if (!ok) {
        return LocalTime{};
    }
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

void AppendTimeStamp(std::string& out, const LocalTime& time) {
    // Six ints of at most 11 characters each plus the separators always fit.
    char buffer[80];
    // Years below 1000 are padded with spaces, the other fields with zeros.
    const int n = std::snprintf(buffer, sizeof buffer, "%4d-%.2d-%.2d_%.2d%.2d%.2d", time.year,
                                time.month, time.day, time.hour, time.minute, time.second);
    out.append(buffer, static_cast<size_t>(n));
}

std::string FormatTimeStamp(const LocalTime& time) {
    std::string stamp;
    AppendTimeStamp(stamp, time);
    return stamp;
}

}  // namespace sorvain
