/*
 * Reads a recorded run back into a RecordedRun, from a CSV or TIFF file or from a protocol's run
 * folder. ReadRunFile finds the file, checks it and loads it whole; ReadRunBytes hashes the bytes,
 * tells the two formats apart by their first four bytes and hands them to the matching reader. The
 * runfile functions are the common parts: strict parsing of numbers and times, the header lines in
 * their fixed order, and the building of a frame. Failure travels as a text beside an empty
 * result, not as an exception of this code's own.
 */
#include "output/RunFile.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "output/RunFileParts.h"
#include "output/Sha256.h"

namespace sorvain {
namespace runfile {
namespace {

// The value after "key: ", or nothing for another line. The colon and space must follow the key
// directly, so "trim" does not match "trim file: x". An empty value still needs its space:
// "requested count: " gives an empty text, not nothing.
std::optional<std::string_view> After(std::string_view line, std::string_view key) {
    if (!line.starts_with(key) || line.substr(key.size(), 2) != ": ")
        return std::nullopt;
    return line.substr(key.size() + 2);
}

// Splits at spaces and drops the empty pieces that doubled spaces leave: "1  3" gives "1" and "3".
// The words are views into text and last no longer than it does.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        if (space != 0)
            out.push_back(text.substr(0, space));
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    }
    return out;
}

// "1=A 2=B 3=C 4=D": the four values in channel order.
std::optional<std::array<std::string, 4>> PerChannel(std::string_view text) {
    std::array<std::string, 4> out;
    // Works from the back, cutting off each value once it is found, so a value may hold spaces. In
    // "1=A 2=B 3=C 4=D" the mark " 4=" is at 11, the value starts at 11 + 2 + 1 = 14, and the
    // first 11 characters remain for channel 3. The mark of channel 1 has no space before it and
    // must open the text.
    for (int n = 4; n >= 1; --n) {
        const std::string mark = std::to_string(n) + "=";
        const size_t at = text.rfind(n == 1 ? mark : " " + mark);
        if (at == std::string_view::npos || (n == 1 && at != 0))
            return std::nullopt;
        out[static_cast<size_t>(n - 1)] = text.substr(at + mark.size() + (n == 1 ? 0 : 1));
        text = text.substr(0, at);
    }
    return out;
}

}  // namespace

// The number must fill the whole text: "2.5" is read, while "2.5ms" and an empty text give
// nothing. from_chars also takes "inf" and "nan", which the isfinite test turns away. It does not
// depend on the locale, so the decimal sign is a point everywhere.
std::optional<float> Float(std::string_view text) {
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Both bounds are allowed values. Callers choose them so that the result fits the type or index
// they cast it to, which is why the casts after a call need no check of their own. A number too
// large for long long is refused through ec.
std::optional<long long> Integer(std::string_view text, long long low, long long high) {
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < low ||
        v > high)
        return std::nullopt;
    return v;
}

// Takes one fixed layout of 29 characters, to the millisecond and with a numeric zone; "Z" or a
// shorter fraction is refused. The separators are checked by position first, so the substr calls
// below stay inside the text.
std::optional<std::chrono::system_clock::time_point> ParseIsoTime(std::string_view t) {
    // 2026-05-04T09:15:02.120+02:00
    if (t.size() != 29 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t[19] != '.' || (t[23] != '+' && t[23] != '-') || t[26] != ':')
        return std::nullopt;
    // Within the years the system clock's nanoseconds hold.
    const auto year = Integer(t.substr(0, 4), 1900, 2200);
    const auto month = Integer(t.substr(5, 2), 1, 12);
    const auto day = Integer(t.substr(8, 2), 1, 31);
    const auto hour = Integer(t.substr(11, 2), 0, 23);
    const auto minute = Integer(t.substr(14, 2), 0, 59);
    // 60 admits a leap second; the sum below carries it into the next minute.
    const auto second = Integer(t.substr(17, 2), 0, 60);
    const auto ms = Integer(t.substr(20, 3), 0, 999);
    const auto zoneHours = Integer(t.substr(24, 2), 0, 23);
    const auto zoneMinutes = Integer(t.substr(27, 2), 0, 59);
    if (!year || !month || !day || !hour || !minute || !second || !ms || !zoneHours || !zoneMinutes)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(static_cast<int>(*year)),
                              std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // Each part can be in its range and the date still not exist, such as 30 February.
    if (!date.ok())
        return std::nullopt;
    // The zone is taken off to reach UTC: 09:15:02.120+02:00 has an offset of 120 minutes and
    // becomes 07:15:02.120. For -05:30 the offset is -330, and subtracting it adds five and a half
    // hours.
    const minutes offset((*zoneHours * 60 + *zoneMinutes) * (t[23] == '-' ? -1 : 1));
    return time_point_cast<system_clock::duration>(sys_days(date) + hours(*hour) +
                                                   minutes(*minute) + seconds(*second) +
                                                   milliseconds(*ms) - offset);
}

// Walks the header lines once, front to back, with i on the next line not yet used. The order of
// the lines is part of the format: a known line in another place counts as missing. Lines after
// the last one read here are not looked at. On false, run may be half filled and must be dropped,
// as ReadRunBytes does.
bool ReadRunLines(const std::vector<std::string>& lines, RecordedRun& run, std::string& error) {
    size_t i = 0;
    // Sets the error and returns false, so that a check can end with "return missing(...)". It
    // serves a line that is absent and one whose value cannot be used alike.
    auto missing = [&](std::string_view key) {
        error = "its header has no \"" + std::string(key) + ":\" line where one belongs";
        return false;
    };
    // The next line must be "key: value"; its value, or nothing.
    auto take = [&](std::string_view key) -> std::optional<std::string_view> {
        if (i >= lines.size())
            return std::nullopt;
        // i moves on only when the key matches, so a failed take leaves the line for the next
        // reader.
        const auto value = After(lines[i], key);
        if (value)
            ++i;
        return value;
    };
    const auto program = take("program");
    if (!program || !program->starts_with("Sorvain "))
        return missing("program");
    RunInfo& info = run.info;
    info.program = "Sorvain";
    // What follows "Sorvain ", which is 8 characters long.
    info.version = program->substr(8);
    // A file that is itself a re-analysis names what it was made from before its start.
    while (i < lines.size() && !After(lines[i], "start"))
        info.origin.push_back(lines[i++]);
    const auto start = take("start");
    const auto startTime = start ? ParseIsoTime(*start) : std::nullopt;
    if (!startTime)
        return missing("start");
    run.start.wall = *startTime;
    // The recorded run has no monotonic clock, so its start is set to zero and FrameOf counts the
    // elapsed time from there.
    run.start.monotonic = {};
    // The line must be there, but its value is not kept: the start time carries its own offset.
    if (!take("time zone"))
        return missing("time zone");
    // Free lines about the instrument, however many, up to the serial line that must follow them.
    while (i < lines.size() && !After(lines[i], "serial"))
        info.instrument.push_back(lines[i++]);
    // The table is in the order of the lines in the file. take looks at the next line alone, so
    // moving an entry would make valid files fail.
    const struct {
        const char* key;
        std::string* field;
    } texts[] = {{"serial", &info.serial},      {"device path", &info.devicePath},
                 {"firmware", &info.firmware},  {"trim source", &info.trimSource},
                 {"trim file", &info.trimFile}, {"trim sha256", &info.trimSha256}};
    for (const auto& t : texts) {
        const auto value = take(t.key);
        if (!value)
            return missing(t.key);
        *t.field = *value;
    }
    const auto ids = take("chip ids");
    const auto idList = ids ? PerChannel(*ids) : std::nullopt;
    if (!idList)
        return missing("chip ids");
    info.chipIds = *idList;

    FrameSettings& s = run.settings;
    const auto chips = take("chips");
    const auto chipCount = chips ? Integer(*chips, 1, 4) : std::nullopt;
    if (!chipCount)
        return missing("chips");
    s.chipsInstalled = static_cast<int>(*chipCount);
    const auto ticked = take("ticked channels");
    if (!ticked)
        return missing("ticked channels");
    // An empty list is allowed and ticks nothing. "1 3" sets entries 0 and 2, since channels count
    // from 1 and the array from 0.
    for (std::string_view word : Words(*ticked)) {
        const auto n = Integer(word, 1, 4);
        if (!n)
            return missing("ticked channels");
        s.channels[static_cast<size_t>(*n - 1)] = true;
    }
    const auto size = take("frame size");
    if (!size || (*size != "12x12" && *size != "24x24"))
        return missing("frame size");
    s.frameSizeRadio = *size == "12x12" ? 0 : 1;
    const auto gain = take("gain");
    if (!gain || (*gain != "low" && *gain != "high"))
        return missing("gain");
    s.lowGain = *gain == "low" ? 1 : 0;
    const auto times = take("integration time ms");
    const auto timeList = times ? PerChannel(*times) : std::nullopt;
    if (!timeList)
        return missing("integration time ms");
    const auto binning = take("binning");
    const auto binList = binning ? PerChannel(*binning) : std::nullopt;
    if (!binList)
        return missing("binning");
    // The texts were split by channel above; here the numbers are checked, and one bad value
    // refuses the whole header.
    for (size_t n = 0; n < 4; ++n) {
        const auto ms = Float((*timeList)[n]);
        const auto bin = Integer((*binList)[n], 0, 15);
        if (!ms)
            return missing("integration time ms");
        if (!bin)
            return missing("binning");
        s.intTime[n] = *ms;
        s.binning[n] = static_cast<int32_t>(*bin);
    }
    const auto map = take("channel map");
    if (!map)
        return missing("channel map");
    std::string_view rows = *map;
    // A row reads "channel 1 chip 2 LED 3", and rows are separated by "; ". The numbers are words
    // 1, 3 and 5, hence 2 * f + 1, and this row is stored as 1, 2, 3. When the text has fewer rows
    // than mapRows, rows runs empty, Words returns nothing and the size test refuses the line.
    for (auto& row : info.mapRows) {
        const size_t semi = rows.find("; ");
        const std::vector<std::string_view> w = Words(rows.substr(0, semi));
        rows = semi == std::string_view::npos ? std::string_view{} : rows.substr(semi + 2);
        if (w.size() != 6 || w[0] != "channel" || w[2] != "chip" || w[4] != "LED")
            return missing("channel map");
        for (int f = 0; f < 3; ++f) {
            const auto v = Integer(w[static_cast<size_t>(2 * f + 1)], 0, 99);
            if (!v)
                return missing("channel map");
            row[static_cast<size_t>(f)] = static_cast<int>(*v);
        }
    }
    const auto remap = take("remap");
    if (!remap || (*remap != "on" && *remap != "off"))
        return missing("remap");
    s.remap = *remap == "on";
    const auto count = take("requested count");
    const auto interval = take("requested interval ms");
    if (!count)
        return missing("requested count");
    if (!interval)
        return missing("requested interval ms");
    // An empty value means that no count was asked for, and request.count is then left as it was.
    // The upper bound keeps the cast to int32_t exact.
    if (!count->empty()) {
        const auto n = Integer(*count, 0, INT32_MAX);
        if (!n)
            return missing("requested count");
        run.request.count = static_cast<int32_t>(*n);
    }
    // Only a series has an interval: it is the series' own when none was asked for.
    if (!interval->empty()) {
        const auto n = Integer(*interval, 0, INT32_MAX);
        if (!n)
            return missing("requested interval ms");
        run.request.intervalMs = static_cast<int32_t>(*n);
        run.series = true;
    }
    // Kept equal to run.series, because FrameOf copies these settings into the frames it builds.
    s.seriesRunning = run.series;
    return true;
}

// Searches the lines in any position, unlike ReadRunLines, and takes the first "captures" line
// with a usable number; one that cannot be read is passed over. 0 stands for no such line as well
// as for a recorded 0.
int CapturesLine(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (const auto value = After(line, "captures"))
            if (const auto n = Integer(*value, 0, INT32_MAX))
                return static_cast<int>(*n);
    return 0;
}

// Builds a frame without its pixels: the caller fills in the values and the complete flag, and
// Total then works out the figures.
ChipFrameValue FrameOf(const RecordedRun& run, int capture, int chip, int width,
                       std::chrono::system_clock::time_point wall, long long elapsedMs) {
    ChipFrameValue f;
    f.chip = chip;
    f.width = width;
    f.settings = run.settings;
    // The capture's number serves as the series frame; outside a series it is 0 whatever the
    // capture.
    f.settings.seriesFrame = run.series ? capture : 0;
    f.begun.wall = wall;
    // Difference to the run's start gives elapsedMs back, which is how an output such as
    // RegionsOutput works it out: 1500 here is written as 1500 again.
    f.begun.monotonic = run.start.monotonic + std::chrono::milliseconds(elapsedMs);
    // One time is given per frame, so begin and end are the same instant and the frame's duration
    // reads as zero.
    f.finished = f.begun;
    return f;
}

// Call it after values, width and complete are set. It starts from zero and clears the old
// figures, so it can be called again after a change.
void Total(ChipFrameValue& frame) {
    frame.sum = 0;
    for (int r = 0; r < frame.width; ++r)
        for (int k = 0; k < frame.width; ++k)
            frame.sum += frame.values[r][k];
    frame.average.reset();
    frame.mean.reset();
    // A frame cut short keeps the sum of what it holds but gets no average or mean, since its
    // missing pixels would falsify both.
    if (frame.complete) {
        frame.average = frame.sum / frame.Pixels();
        // Divided as double so that the fraction is kept.
        frame.mean = static_cast<double>(frame.sum) / frame.Pixels();
    }
}

}  // namespace runfile

RunRead ReadRunBytes(const std::string& bytes, const std::filesystem::path& path) {
    RecordedRun run;
    run.path = path;
    // Taken over the bytes as loaded, so the hash and the frames come from the same content even
    // if the file changes on the disk later.
    run.sha256 = Sha256Hex(bytes);
    // The first four bytes of a TIFF in little-endian and big-endian order. The length 4 is given
    // because the marks contain a null, at which a plain literal would end: "MM\0*" would shrink
    // to "MM". Whatever is not a TIFF is tried as CSV, so a foreign file gets the CSV reader's
    // error.
    const bool tiff = bytes.starts_with(std::string_view("II*\0", 4)) ||
                      bytes.starts_with(std::string_view("MM\0*", 4));
    run.kind = tiff ? "TIFF" : "CSV";
    std::string error;
    bool read = tiff ? runfile::ReadTiff(bytes, run, error) : runfile::ReadCsv(bytes, run, error);
    // Each capture is told to every listener, frames or not: their number is bounded too.
    if (read && run.captures > static_cast<int>(kMaxRunFrames)) {
        error = "it counts more than " + std::to_string(kMaxRunFrames) + " captures";
        read = false;
    }
    // The half-filled run is not handed out; only its kind goes into the message.
    if (!read)
        return {std::nullopt,
                path.string() + " is no " + run.kind + " of a run Sorvain wrote: " + error};
    return {std::move(run), {}};
}

namespace {

// A protocol's run folder (its manifest.json beside the steps' files, "03_series.csv") opens as
// its last step that took frames: the frames CSV of that step, or its TIFF stack.
std::optional<std::filesystem::path> LastStepFile(const std::filesystem::path& folder) {
    std::error_code ec;
    // The manifest marks a run folder; without it a folder that merely holds CSV files is not
    // searched.
    if (!std::filesystem::is_regular_file(folder / "manifest.json", ec))
        return std::nullopt;
    std::optional<std::filesystem::path> last;
    for (std::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end;
         entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        const std::string stem = name.substr(0, name.rfind('.'));
        // Two digits, an underscore and a name without another underscore. 03_series.csv passes,
        // while 03_series_summary.csv is refused for its second underscore, which keeps derived
        // tables from being taken for frames.
        const bool step = stem.size() > 3 && std::isdigit(static_cast<unsigned char>(stem[0])) &&
                          std::isdigit(static_cast<unsigned char>(stem[1])) && stem[2] == '_' &&
                          stem.find('_', 3) == std::string::npos;
        const bool frames = name.ends_with(".csv") || name.ends_with(".tif");
        if (!step || !frames || !entry->is_regular_file(ec))
            continue;
        // The CSV of a step before its TIFF, the later step before both.
        const auto better = [](const std::filesystem::path& a, const std::filesystem::path& b) {
            const std::string x = a.filename().string(), y = b.filename().string();
            // The numbers have two digits, so comparing them as text orders them as numbers:
            // 04_b.tif wins over 03_a.csv, and 03_a.csv over 03_a.tif.
            return x.substr(0, 2) != y.substr(0, 2) ? x.substr(0, 2) > y.substr(0, 2)
                                                    : x.ends_with(".csv");
        };
        if (!last || better(entry->path(), *last))
            last = entry->path();
    }
    // Empty when no file fits. The folder comes in no set order, so the choice rests on better and
    // not on which entry was seen last.
    return last;
}

}  // namespace

RunRead ReadRunFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec)
        return {std::nullopt, "Can't read " + path.string() + ": " + ec.message()};
    if (std::filesystem::is_directory(status)) {
        // Goes one level down: LastStepFile returns regular files, so the inner call does not
        // search a folder again.
        if (const std::optional<std::filesystem::path> step = LastStepFile(path))
            return ReadRunFile(*step);
        return {std::nullopt,
                path.string() + " is a folder, not a run folder with a step's frames file"};
    }
    // A FIFO or device has no size to check, and opening one could wait without end.
    if (!std::filesystem::is_regular_file(status))
        return {std::nullopt, path.string() + " is not a regular file"};
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return {std::nullopt, "Can't read " + path.string() + ": " + ec.message()};
    // Tested before the buffer is made, so a huge file costs no memory. The shift by 20 turns
    // bytes into MiB.
    if (size > kMaxRunFileBytes)
        return {std::nullopt, path.string() + " is larger than a run file can be (" +
                                  std::to_string(kMaxRunFileBytes >> 20) + " MiB)"};
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    // Read one byte past the size: a file that grew since is not taken half.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)) || in.peek() != EOF)
        return {std::nullopt, "Can't read " + path.string() + " whole"};
    return ReadRunBytes(bytes, path);
}

}  // namespace sorvain
