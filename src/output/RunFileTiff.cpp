/*
 * Turns a TIFF stack back into a RecordedRun. ReadTiff follows the chain of directories and checks
 * the tags of each page, takes the text that InfoText finds in the first page's metadata, gives
 * its lines to ReadRunLines and then pairs the page lines with the pages by position. The pixels
 * come from the strips, while capture, chip, time and completeness come from the text alone, so
 * both must agree in number before a frame is built. On failure the result is false with the
 * reason in error.
 */
#include <set>
#include <utility>

#include "output/RunFileParts.h"

namespace sorvain::runfile {
namespace {

// Low byte first whatever the host's byte order: the bytes 34 12 give 0x1234. The casts to uint8_t
// keep a byte of 0x80 or more from being sign-extended. The caller must have checked that at + 1
// lies within b.
uint32_t Get16(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1]))
                                             << 8;
}

uint32_t Get32(std::string_view b, size_t at) {
    return Get16(b, at) | Get16(b, at + 2) << 16;
}

// The tags of one page that a stack of Sorvain's has, as read.
struct Page {
    // A tag that is absent or not a single SHORT or LONG leaves 0 here, which ReadTiff refuses for
    // width, height, bits, compression and strip size.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    uint32_t compression = 0;
    uint32_t stripOffset = 0;
    uint32_t stripBytes = 0;
    // Both views point into the bytes of the file and hold only as long as those do.
    std::string_view imageJCounts;  // 4 bytes a count
    std::string_view imageJData;
};

// The tags of one SHORT or LONG value a page is read by, and where each goes.
constexpr std::pair<uint32_t, uint32_t Page::*> kSingleTags[] = {
    {256, &Page::width},       {257, &Page::height},      {258, &Page::bits},
    {259, &Page::compression}, {273, &Page::stripOffset}, {279, &Page::stripBytes}};

// Reads the directory at offset into page; the next directory's offset, or the reason.
std::string ReadDirectory(std::string_view b, uint32_t offset, Page& page, uint32_t& next) {
    // The sum is formed in 64 bits, so an offset near 4 GiB can't wrap round and pass the check.
    if (offset % 2 != 0 || uint64_t{offset} + 2 > b.size())
        return "a directory lies outside the file";
    const uint32_t entries = Get16(b, offset);
    // 2 bytes for the number of entries, 12 for each and 4 for the next offset: 10 entries take
    // 126 bytes. Once this holds, the loop and the read of next stay within b.
    if (uint64_t{offset} + 2 + 12 * uint64_t{entries} + 4 > b.size())
        return "a directory lies outside the file";
    for (uint32_t e = 0; e < entries; ++e) {
        const size_t at = offset + 2 + 12 * size_t{e};
        const uint32_t tag = Get16(b, at);
        const uint32_t type = Get16(b, at + 2);
        const uint32_t count = Get32(b, at + 4);
        // SHORT and LONG of one value sit in the entry; other values where it points.
        const uint32_t one = type == 3 ? Get16(b, at + 8) : Get32(b, at + 8);
        // Types other than SHORT and LONG are sized at one byte a value. That is enough here, as
        // the only longer values kept are of type 4 for tag 50838 and type 1 for tag 50839.
        const uint64_t size = uint64_t{count} * (type == 3 ? 2 : type == 4 ? 4 : 1);
        std::string_view values;
        // Values of 4 bytes or less sit in the entry itself and leave values empty, so a metadata
        // tag that small reads as absent.
        if (size > 4) {
            const uint32_t where = Get32(b, at + 8);
            if (where + size > b.size())
                return "the values of tag " + std::to_string(tag) + " lie outside the file";
            values = b.substr(where, static_cast<size_t>(size));
        }
        // A tag with several values gives 0, so a page cut into more than one strip fails the
        // strip size check in ReadTiff.
        const bool single = count == 1 && (type == 3 || type == 4);
        for (const auto& [number, field] : kSingleTags)
            if (tag == number)
                page.*field = single ? one : 0;
        if (tag == 50838)
            page.imageJCounts = type == 4 ? values : std::string_view{};
        else if (tag == 50839)
            page.imageJData = type == 1 ? values : std::string_view{};
    }
    next = Get32(b, offset + 2 + 12 * size_t{entries});
    return {};
}

// The Info text of ImageJ's metadata blocks, in the UTF-16 Sorvain writes it in; empty when
// there is none.
std::string InfoText(const Page& first) {
    const std::string_view counts = first.imageJCounts;
    const std::string_view data = first.imageJData;
    // At least two counts are needed: the size of the header and that of one block.
    if (counts.size() < 8 || data.size() < 4 || data.substr(0, 4) != "JIJI")
        return {};
    // The first count is the size of the header, 4 bytes of mark and 8 for each type; the others
    // are the sizes of the blocks in order. With counts 12 and 200 there is one type, and its
    // block takes bytes 12 to 211 of data.
    const uint32_t headerSize = Get32(counts, 0);
    if (headerSize < 4 || headerSize > data.size() || (headerSize - 4) % 8 != 0)
        return {};
    uint64_t at = headerSize;
    size_t block = 1;
    for (uint32_t h = 4; h < headerSize; h += 8) {
        const std::string_view type = data.substr(h, 4);
        const uint32_t n = Get32(data, h + 4);
        // block runs on from type to type, because the counts list the blocks of all types in one
        // sequence. The check below ends the loop when n claims more blocks than there are counts.
        for (uint32_t k = 0; k < n; ++k, ++block) {
            if (block * 4 + 4 > counts.size())
                return {};
            const uint32_t size = Get32(counts, block * 4);
            if (at + size > data.size())
                return {};
            // The type is a 32-bit value stored low byte first, so its letters appear reversed.
            // Its first block is the one used.
            if (type == "ofni" && k == 0) {
                std::string text;
                // Each code unit has its low byte first. One with a high byte of 0 gives that low
                // byte, any other gives '?', and an odd byte at the end is dropped.
                for (uint64_t i = at; i + 1 < at + size; i += 2)
                    text += data[i + 1] == '\0' ? data[i] : '?';
                return text;
            }
            at += size;
        }
    }
    return {};
}

// A page's line of the Info text: "frame T chip C", then " not taken", or an optional
// " incomplete: R of W rows" and ": time ISO, elapsed_ms E, complete K".
struct PageLine {
    int capture = 0;
    int chip = 0;
    bool taken = false;
    std::optional<int> rows;  // of an incomplete frame
    // The time, elapsedMs and complete are filled only for a chip that was taken.
    std::chrono::system_clock::time_point wall;
    long long elapsedMs = 0;
    bool complete = false;
    std::optional<int> saturated;  // older stacks keep none
};

// Eats the line from the front, so the order of the calls to word and number is the grammar of the
// line. Anything that departs from it gives nullopt, which ReadTiff reports as an error.
std::optional<PageLine> ReadPageLine(std::string_view line) {
    PageLine p;
    auto word = [&line](std::string_view w) {
        if (!line.starts_with(w))
            return false;
        line.remove_prefix(w.size());
        return true;
    };
    // Leaves until itself in the line, so a call of word has to take it next. When the number does
    // not read, nothing is cut off.
    auto number = [&line](std::string_view until, long long low, long long high) {
        const size_t end = line.find(until);
        const auto n =
            end == std::string_view::npos ? std::nullopt : Integer(line.substr(0, end), low, high);
        if (n)
            line.remove_prefix(end);
        return n;
    };
    if (!word("frame "))
        return std::nullopt;
    const auto capture = number(" chip ", 1, INT32_MAX);
    if (!capture || !word(" chip "))
        return std::nullopt;
    p.capture = static_cast<int>(*capture);
    // The chip number ends at the space of " not taken" or " incomplete", or at the colon of ":
    // time". A line that stops right after it is refused.
    const size_t end = line.find_first_of(" :");
    const auto chip = Integer(line.substr(0, end), 1, 4);
    if (!chip || end == std::string_view::npos)
        return std::nullopt;
    p.chip = static_cast<int>(*chip);
    line.remove_prefix(end);
    if (line == " not taken")
        return p;
    p.taken = true;
    // From " incomplete: 7 of 12 rows" the 7 is kept; the 12 is only checked to lie within 12 to
    // 24.
    if (word(" incomplete: ")) {
        const auto rows = number(" of ", 0, 24);
        if (!rows || !word(" of ") || !number(" rows", 12, 24) || !word(" rows"))
            return std::nullopt;
        p.rows = static_cast<int>(*rows);
    }
    if (!word(": time "))
        return std::nullopt;
    // The time is taken by its fixed length of 29 characters; the size check keeps the cut within
    // the line.
    const auto wall = line.size() >= 29 ? ParseIsoTime(line.substr(0, 29)) : std::nullopt;
    if (!wall)
        return std::nullopt;
    line.remove_prefix(29);
    p.wall = *wall;
    if (!word(", elapsed_ms "))
        return std::nullopt;
    const auto elapsed = number(",", -1000000000000LL, 1000000000000LL);
    if (!elapsed || !word(", complete "))
        return std::nullopt;
    p.elapsedMs = *elapsed;
    if (!line.starts_with("0") && !line.starts_with("1"))
        return std::nullopt;
    p.complete = line[0] == '1';
    line.remove_prefix(1);
    if (line.empty())
        return p;
    if (!word(", saturated "))
        return std::nullopt;
    // 576 is 24 * 24, the pixels of the largest page.
    const auto saturated = Integer(line, 0, 576);
    if (!saturated)
        return std::nullopt;
    p.saturated = static_cast<int>(*saturated);
    return p;
}

}  // namespace

bool ReadTiff(std::string_view b, RecordedRun& run, std::string& error) {
    // The 8 bytes are the file header: four of mark, then the offset of the first directory, read
    // just below.
    if (b.size() < 8 || b.substr(0, 4) != std::string_view("II*\0", 4)) {
        error = "it is not a little-endian TIFF";
        return false;
    }
    std::vector<Page> pages;
    std::set<uint32_t> seen;
    for (uint32_t at = Get32(b, 4); at != 0;) {
        if (pages.size() >= kMaxRunFrames) {
            error = "it has more than " + std::to_string(kMaxRunFrames) + " pages";
            return false;
        }
        if (!seen.insert(at).second) {
            error = "its directories run in a loop";
            return false;
        }
        Page& page = pages.emplace_back();
        // at is passed by value as the offset and by reference as next, so the call moves the loop
        // on to the following directory; 0 ends the chain.
        error = ReadDirectory(b, at, page, at);
        if (!error.empty())
            return false;
        const uint32_t w = page.width;
        // At width 12 the strip must have 12 * 12 * 2 = 288 bytes, at 24 it must have 1152. The
        // first page's width serves for all frames, so every page must share it, and the strip's
        // end is checked here so that the pixel loop need not.
        if ((w != 12 && w != 24) || page.height != w || w != pages.front().width ||
            page.bits != 16 || page.compression != 1 || page.stripBytes != w * w * 2 ||
            uint64_t{page.stripOffset} + page.stripBytes > b.size()) {
            error = "page " + std::to_string(pages.size()) +
                    " is not an uncompressed 16-bit page of 12x12 or 24x24 pixels";
            return false;
        }
    }
    if (pages.empty()) {
        error = "it has no page";
        return false;
    }
    const std::string info = InfoText(pages.front());
    std::vector<std::string> lines;
    for (size_t at = 0; at < info.size();) {
        const size_t end = info.find('\n', at);
        lines.push_back(info.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? info.size() : end + 1;
    }
    if (!ReadRunLines(lines, run, error)) {
        // Without any text the lack of it is the real cause, so this replaces the reason
        // ReadRunLines gave.
        if (info.empty())
            error = "it has no Info text of Sorvain's";
        return false;
    }
    std::vector<PageLine> places;
    for (const std::string& line : lines) {
        // A series' averages close the stack, a page a chip; they are no frame of the run.
        if (line.starts_with("chip ") && line.find(" series average of ") != std::string::npos) {
            // An average takes a place with taken left false: the count still matches the pages,
            // and its page is skipped. It borrows the last capture so that the order check passes.
            PageLine average;
            average.capture = places.empty() ? 1 : places.back().capture;
            places.push_back(average);
            continue;
        }
        if (line.starts_with("frame ") && line.size() > 6 && line[6] >= '0' && line[6] <= '9') {
            const auto place = ReadPageLine(line);
            if (!place) {
                error = "its Info line \"" + line.substr(0, 80) + "\" does not read";
                return false;
            }
            places.push_back(*place);
        }
    }
    // Lines and pages are paired by index alone, so a different count would give pixels to the
    // wrong chip. A chip not taken has its page too.
    if (places.size() != pages.size()) {
        error = "its Info text describes " + std::to_string(places.size()) + " pages of " +
                std::to_string(pages.size());
        return false;
    }
    const int width = static_cast<int>(pages.front().width);
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageLine& place = places[i];
        if (i > 0 && place.capture < places[i - 1].capture) {
            error = "its pages are out of order";
            return false;
        }
        if (!place.taken)
            continue;
        RecordedFrame& frame = run.frames.emplace_back();
        frame.capture = place.capture;
        ChipFrameValue& v = frame.value;
        v = FrameOf(run, place.capture, place.chip, width, place.wall, place.elapsedMs);
        v.complete = place.complete;
        // A complete frame has all its rows whatever its line says; an incomplete one without a
        // row count gets 0.
        v.rows = place.complete ? width : place.rows.value_or(0);
        v.fromSixteenBits = true;
        // The stack keeps the saturated count, not the flagged one.
        v.marks = place.saturated ? PixelMarks::CountsOnly : PixelMarks::None;
        v.saturated = place.saturated.value_or(0);
        // Two bytes a pixel, row by row: at width 12, row 1 column 2 is pixel 14, 28 bytes into
        // the strip.
        const size_t at = pages[i].stripOffset;
        for (int r = 0; r < width; ++r)
            for (int k = 0; k < width; ++k)
                v.values[static_cast<size_t>(r)][static_cast<size_t>(k)] =
                    static_cast<int32_t>(Get16(b, at + 2 * static_cast<size_t>(r * width + k)));
        Total(v);
    }
    // places can't be empty here, as it has as many entries as pages.
    run.captures = std::max(CapturesLine(lines), places.back().capture);
    return true;
}

}  // namespace sorvain::runfile
