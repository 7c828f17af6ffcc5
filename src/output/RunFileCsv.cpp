
/*
 * Turns the text of a CSV data file back into a RecordedRun. ReadCsv walks the bytes once, line by
 * line: the leading # lines go to ReadRunLines, the next line must be the column header and fixes
 * the width at 12 or 24, and the lines after it go through ReadFrameLine until closing # lines end
 * the data. The run lines have to be read first, because FrameOf builds each frame from the run
 * they fill. On failure the result is false with a reason in error, and run may already hold the
 * frames read so far.
 */
#include "output/CsvOutput.h"
#include "output/RunFileParts.h"

namespace sorvain::runfile {
namespace {

constexpr size_t kIdentityFields = 13;  // frame .. rows, before the pixels

// The next line of bytes from at, without its line end.
std::string_view NextLine(std::string_view bytes, size_t& at) {
    // Without a further newline the line runs to the end of bytes and at becomes bytes.size(),
    // which ends the loops in ReadCsv.
    const size_t end = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? bytes.size() : end + 1;
    // Dropping the \r as well lets a file with CRLF line ends match the column header and its last
    // pixel read as a number.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// One frame line of width into frame; the reason when it does not read. A chip asked for and
// not taken has a line without a time: taken is then false.
std::string ReadFrameLine(std::string_view line, int width, const RecordedRun& run,
                          RecordedFrame& out, bool& taken) {
    std::vector<std::string_view> f;
    f.reserve(kIdentityFields + static_cast<size_t>(width * width));
    // Empty fields are kept, a last one after a trailing comma too, so the fixed indexes below
    // always mean the same column.
    for (size_t at = 0;;) {
        const size_t comma = line.find(',', at);
        f.push_back(line.substr(at, comma == std::string_view::npos ? comma : comma - at));
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    // Checked before any index is used: 13 + 144 = 157 fields at width 12, 13 + 576 = 589 at width
    // 24. The pixel loop relies on it.
    if (f.size() != kIdentityFields + static_cast<size_t>(width * width))
        return "it has " + std::to_string(f.size()) + " fields, not " +
               std::to_string(kIdentityFields + static_cast<size_t>(width * width));
    const auto capture = Integer(f[0], 1, INT32_MAX);
    taken = !f[1].empty();
    if (!taken) {
        // Such a line must still name its capture and chip and give 0 for complete and rows. Its
        // capture is handed back because ReadCsv checks the order by it and counts it.
        if (!capture || !Integer(f[3], 1, 4) || f[11] != "0" || f[12] != "0")
            return "a chip's line without a time is no line of a chip not taken";
        out.capture = static_cast<int>(*capture);
        return {};
    }
    const auto wall = ParseIsoTime(f[1]);
    const auto elapsed = Integer(f[2], -1000000000000LL, 1000000000000LL);
    const auto chip = Integer(f[3], 1, 4);
    // A file itself analysed from a TIFF leaves temperature and clamped empty.
    const bool fromSixteenBits = f[4].empty();
    const auto temperature = fromSixteenBits ? std::optional<float>(0.0f) : Float(f[4]);
    const auto intTime = Float(f[5]);
    const auto complete = Integer(f[11], 0, 1);
    const auto rows = Integer(f[12], 0, width);
    if (!capture || !wall || !elapsed || !chip || !temperature || !intTime || !complete || !rows)
        return "its frame, time, elapsed_ms, chip, temperature_c, int_time_ms, complete or rows "
               "does not read";
    out.capture = static_cast<int>(*capture);
    ChipFrameValue& v = out.value;
    // This assignment replaces the whole value, so the frame's own temperature, integration time,
    // flags and pixels have to be set after it.
    v = FrameOf(run, out.capture, static_cast<int>(*chip), width, *wall, *elapsed);
    v.settings.temperature = *temperature;
    // Chips count from 1 and the array from 0: chip 3 sets intTime[2].
    v.settings.intTime[static_cast<size_t>(*chip - 1)] = *intTime;
    v.complete = *complete == 1;
    v.fromSixteenBits = fromSixteenBits;
    // A file that was itself read back from a TIFF leaves the marks empty.
    if (f[8].empty() && f[9].empty()) {
        v.marks = PixelMarks::None;
    } else {
        // One read back from a TIFF keeps the saturated count only.
        const auto saturated = Integer(f[8], 0, width * width);
        const auto flagged = f[9].empty() && fromSixteenBits ? std::optional<long long>(0)
                                                             : Integer(f[9], 0, width * width);
        if (!saturated || !flagged)
            return "its saturated or flagged count does not read";
        v.marks = PixelMarks::CountsOnly;
        v.saturated = static_cast<int>(*saturated);
        v.flagged = static_cast<int>(*flagged);
    }
    size_t n = kIdentityFields;
    for (int r = 0; r < width; ++r) {
        for (int k = 0; k < width; ++k) {
            // Pixels lie row by row: at width 12, row 1 column 0 is field 13 + 12 = 25.
            const auto value = Integer(f[n++], INT32_MIN, INT32_MAX);
            if (!value)
                return "pixel r" + std::to_string(r) + " c" + std::to_string(k) +
                       " is no 32-bit integer";
            v.values[static_cast<size_t>(r)][static_cast<size_t>(k)] = static_cast<int32_t>(*value);
        }
    }
    v.rows = static_cast<int>(*rows);
    if (v.complete && v.rows != width)
        return "a complete frame has " + std::to_string(v.rows) + " rows";
    // Needs the pixels and the complete flag in place, since it sums the values and takes the
    // average of a complete frame only.
    Total(v);
    return {};
}

}  // namespace

bool ReadCsv(std::string_view bytes, RecordedRun& run, std::string& error) {
    size_t at = 0;
    size_t lineNumber = 0;
    std::vector<std::string> head;
    std::string_view line;
    while (at < bytes.size()) {
        line = NextLine(bytes, at);
        ++lineNumber;
        if (!line.starts_with("#"))
            break;
        head.emplace_back(line.substr(line.starts_with("# ") ? 2 : 1));
    }
    if (!ReadRunLines(head, run, error))
        return false;
    int width = 0;
    for (int w : {12, 24}) {
        const std::string header = CsvColumnHeader(w);
        // The last character of the header is left out of the comparison, as NextLine has already
        // cut the line end.
        if (line == std::string_view(header).substr(0, header.size() - 1))
            width = w;
    }
    // Also reached when the file ends within its # lines: line is then still the last of them and
    // matches neither header.
    if (width == 0) {
        error = "line " + std::to_string(lineNumber) + " is not the column header of its frames";
        return false;
    }
    std::vector<std::string> tail;
    int lastCapture = 0;
    while (at < bytes.size()) {
        line = NextLine(bytes, at);
        ++lineNumber;
        if (line.starts_with("#")) {
            tail.emplace_back(line.substr(line.starts_with("# ") ? 2 : 1));
            continue;
        }
        if (line.empty())
            continue;
        if (!tail.empty()) {
            error = "line " + std::to_string(lineNumber) + ": a frame after the closing lines";
            return false;
        }
        if (run.frames.size() >= kMaxRunFrames) {
            error = "it holds more than " + std::to_string(kMaxRunFrames) + " chip frames";
            return false;
        }
        RecordedFrame frame;
        bool taken = true;
        const std::string wrong = ReadFrameLine(line, width, run, frame, taken);
        if (!wrong.empty()) {
            error = "line " + std::to_string(lineNumber) + ": " + wrong;
            return false;
        }
        // Equal captures pass, since the chips of one capture have a line each: 1, 1, 2 is
        // accepted and 1, 2, 1 refused.
        if (frame.capture < lastCapture) {
            error = "line " + std::to_string(lineNumber) + ": its frames are out of order";
            return false;
        }
        lastCapture = frame.capture;
        // The line of a chip not taken is written again by the CSV a re-analysis makes.
        if (taken)
            run.frames.push_back(std::move(frame));
    }
    run.captures = CapturesLine(tail);
    // The larger of the two counts. With "captures: 5" and a last line of capture 4 the run has 5;
    // without a closing line it has 4.
    run.captures = std::max(run.captures, lastCapture);
    return true;
}

}  // namespace sorvain::runfile
