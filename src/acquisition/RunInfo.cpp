/*
 * Formats the circumstances of a run as "key: value" text lines, and a wall-clock time as ISO 8601
 * local time. RunInfoLines puts fixed labels before what it gets from the run information and the
 * frame settings, and takes its start line from IsoTime. Neither function keeps state between
 * calls.
 */
#include "acquisition/RunInfo.h"

#include <cstdio>
#include <ctime>

#include "acquisition/ChipFrame.h"

namespace sorvain {

std::string IsoTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const std::time_t t = system_clock::to_time_t(time);
    // Negative for a time before 1970 that is not on a whole second; the format below then prints
    // 000, as a minus sign would break the three digits.
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return {};
    char date[32];
    char zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // +hhmm; ISO 8601 extended wants +hh:mm
    char out[64];
    // With zone "+0200", %.3s takes "+02" and zone + 3 points at "00", which gives "+02:00".
    std::snprintf(out, sizeof out, "%s.%03d%.3s:%.2s", date, static_cast<int>(ms < 0 ? 0 : ms),
                  zone, zone + 3);
    return out;
}

std::vector<std::string> RunInfoLines(const RunInfo& info, const FrameSettings& settings,
                                      std::chrono::system_clock::time_point start) {
    std::vector<std::string> lines;
    lines.push_back("program: " + info.program + " " + info.version);
    lines.push_back("start: " + IsoTime(start));
    lines.push_back("firmware: " + info.firmware);
    lines.push_back("trim source: " + info.trimSource);
    std::string ids;
    // An unknown id still gets its number, so chip 3 without one leaves "3=" and the others keep
    // their places.
    for (size_t i = 0; i < info.chipIds.size(); ++i)
        ids += (i ? " " : "") + std::to_string(i + 1) + "=" + info.chipIds[i];
    lines.push_back("chip ids: " + ids);
    lines.push_back("chips: " + std::to_string(settings.chipsInstalled));
    const int width = FrameWidthFor(settings.frameSizeRadio);
    lines.push_back("frame size: " + std::to_string(width) + "x" + std::to_string(width));
    lines.push_back(std::string("gain: ") + (settings.lowGain != 0 ? "low" : "high"));
    std::string times;
    std::string binning;
    for (size_t i = 0; i < 4; ++i) {
        char ms[32];
        // %g gives six significant digits, so a float 0.1 prints as "0.1" and 100 without
        // decimals.
        std::snprintf(ms, sizeof ms, "%g", static_cast<double>(settings.intTime[i]));
        times += (i ? " " : "") + std::to_string(i + 1) + "=" + ms;
        binning +=
            (i ? " " : "") + std::to_string(i + 1) + "=" + std::to_string(settings.binning[i]);
    }
    lines.push_back("integration time ms: " + times);
    lines.push_back("binning: " + binning);
    std::string map;
    for (const auto& row : info.mapRows)
        map += (map.empty() ? "" : "; ") + std::string("channel ") + std::to_string(row[0]) +
               " chip " + std::to_string(row[1]) + " LED " + std::to_string(row[2]);
    lines.push_back("channel map: " + map);
    lines.push_back(std::string("remap: ") + (settings.remap ? "on" : "off"));
    return lines;
}

}  // namespace sorvain
