/*
 * Turns the circumstances of a run into the "key: value" lines that describe it. RunInfoLines puts
 * them in a fixed order, the origin lines straight after the program line and the instrument lines
 * after the time zone. Lists kept from index 0 are numbered from 1 in the text. An unknown value
 * leaves its key with nothing after it, so apart from the origin and instrument lines the same
 * keys appear for every run.
 */
#include "output/RunInfo.h"

#include <cstdio>
#include <ctime>

#include "acquisition/ChipFrame.h"

namespace sorvain {

std::string IsoTime(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const std::time_t t = system_clock::to_time_t(time);
    // The remainder within the second: 1700 ms after the epoch gives 700. A time before 1970 gives
    // a negative remainder, which the output below writes as 000.
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm local{};
    // The conversion fails when the year does not fit the tm structure; the caller then gets an
    // empty text and its line keeps a bare key.
    if (localtime_r(&t, &local) == nullptr)
        return {};
    char date[32];
    char zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);  // +hhmm; ISO 8601 extended wants +hh:mm
    char out[64];
    // The offset is cut in two to set the colon: from "+0200", %.3s takes "+02" and zone + 3
    // starts at "00", giving "+02:00".
    std::snprintf(out, sizeof out, "%s.%03d%.3s:%.2s", date, static_cast<int>(ms < 0 ? 0 : ms),
                  zone, zone + 3);
    return out;
}

namespace {

// The UTC offset as +hh:mm and the zone's abbreviation, e.g. "+01:00 CET".
std::string TimeZone(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return {};
    char zone[16];
    char name[32];
    std::strftime(zone, sizeof zone, "%z", &local);
    std::strftime(name, sizeof name, "%Z", &local);
    return std::string(zone, 3) + ":" + std::string(zone + 3) + " " + name;
}

}  // namespace

std::vector<std::string> RunInfoLines(const RunInfo& info, const RunRequest& request,
                                      const FrameSettings& settings,
                                      std::chrono::system_clock::time_point start) {
    std::vector<std::string> lines;
    lines.push_back("program: " + info.program + " " + info.version);
    // A live run has no origin lines, so "start:" then follows the program line directly.
    lines.insert(lines.end(), info.origin.begin(), info.origin.end());
    lines.push_back("start: " + IsoTime(start));
    lines.push_back("time zone: " + TimeZone(start));
    lines.insert(lines.end(), info.instrument.begin(), info.instrument.end());
    lines.push_back("serial: " + info.serial);
    lines.push_back("device path: " + info.devicePath);
    lines.push_back("firmware: " + info.firmware);
    lines.push_back("trim source: " + info.trimSource);
    lines.push_back("trim file: " + info.trimFile);
    lines.push_back("trim sha256: " + info.trimSha256);
    std::string ids;
    // All four places are written even when an ID is unknown, so a trim without IDs gives "1= 2=
    // 3= 4=".
    for (size_t i = 0; i < info.chipIds.size(); ++i)
        ids += (i ? " " : "") + std::to_string(i + 1) + "=" + info.chipIds[i];
    lines.push_back("chip ids: " + ids);
    lines.push_back("chips: " + std::to_string(settings.chipsInstalled));
    std::string ticked;
    // The space depends on the text so far and not on i, because the first ticked channel need not
    // be the first one: indexes 0 and 2 ticked give "1 3".
    for (size_t i = 0; i < settings.channels.size(); ++i)
        if (settings.channels[i])
            ticked += (ticked.empty() ? "" : " ") + std::to_string(i + 1);
    lines.push_back("ticked channels: " + ticked);
    const int width = FrameWidthFor(settings.frameSizeRadio);
    lines.push_back("frame size: " + std::to_string(width) + "x" + std::to_string(width));
    lines.push_back(std::string("gain: ") + (settings.lowGain != 0 ? "low" : "high"));
    std::string times;
    std::string binning;
    // One value per chip, for all four places whatever number of chips is installed. %g drops
    // trailing zeros: 3.5 is written "3.5" and 10 is written "10".
    for (size_t i = 0; i < 4; ++i) {
        char ms[32];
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
    // A count nobody asked for leaves the value empty, which keeps it apart from a requested 0.
    lines.push_back("requested count: " +
                    (request.count ? std::to_string(*request.count) : std::string()));
    lines.push_back("requested interval ms: " +
                    (request.intervalMs ? std::to_string(*request.intervalMs) : std::string()));
    return lines;
}

}  // namespace sorvain
