/*
 * Builds the parts of a little-endian TIFF file around its 16-bit pixels: header, page directories
 * and the metadata block ImageJ reads. TiffHeader and TiffDirectory return bytes and write
 * nothing. WriteStackText appends the texts, their sizes and the chain of directories behind
 * pixels already laid out from byte 8, and last of all sets the header's pointer to the first
 * directory. Offsets are 32 bits wide, so a file that would outgrow them ends with an error.
 */
#include "output/TiffDirectory.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "output/PendingFile.h"

namespace sorvain {
namespace {

enum Type : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4 };

// Low byte first, as the "II" of the header promises: 42 becomes 2A 00.
void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Empty bytes mean that value goes into the directory as it is; otherwise TiffDirectory places the
// bytes behind the entries and writes their offset instead.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;     // the value itself when it fits in four bytes
    std::string bytes;  // the values when they do not
};

Entry Short(uint16_t tag, uint16_t v) {
    return {tag, kShort, 1, v, {}};
}
Entry Long(uint16_t tag, uint32_t v) {
    return {tag, kLong, 1, v, {}};
}
Entry Ascii(uint16_t tag, const std::string& text) {
    std::string bytes = text;
    // TIFF counts the closing NUL as part of the text, so "ab" has a count of 3.
    bytes += '\0';
    return {tag, kAscii, static_cast<uint32_t>(bytes.size()), 0, bytes};
}

// TIFF wants the entries in ascending order of tag, so a new one must be pushed at its place by
// number; the optional ones keep to this too.
std::vector<Entry> EntriesOf(const TiffPageTags& t) {
    std::vector<Entry> e;
    e.push_back(Long(254, 0));  // NewSubfileType: a page of its own
    e.push_back(Long(256, t.width));
    e.push_back(Long(257, t.height));
    e.push_back(Short(258, 16));  // BitsPerSample
    e.push_back(Short(259, 1));   // Compression: none
    e.push_back(Short(262, 1));   // Photometric: black is zero
    if (!t.description.empty())
        e.push_back(Ascii(270, t.description));
    e.push_back(Long(273, t.stripOffset));
    e.push_back(Short(277, 1));        // SamplesPerPixel
    e.push_back(Long(278, t.height));  // RowsPerStrip
    // The page is a single strip of two bytes per pixel: 128 by 128 gives 32768.
    e.push_back(Long(279, t.width * t.height * 2));
    if (!t.pageName.empty())
        e.push_back(Ascii(285, t.pageName));
    e.push_back(Short(339, 1));  // SampleFormat: unsigned
    // Both always larger than four bytes: the entries hold their offsets.
    if (t.imageJCounts != 0) {
        // The value here is already an offset into the file. With bytes left empty it is written
        // unchanged.
        e.push_back({50838, kLong, t.imageJCounts, t.imageJCountsAt, {}});
        e.push_back({50839, kByte, t.imageJDataSize, t.imageJDataAt, {}});
    }
    // A value of four bytes or fewer sits in the entry itself.
    for (Entry& entry : e) {
        // "abc" with its NUL is 61 62 63 00, packed into 0x00636261 so that Put32 writes the bytes
        // in their first order. The padding leaves count alone: "a" still counts 2.
        if (!entry.bytes.empty() && entry.bytes.size() <= 4) {
            entry.bytes.resize(4, '\0');
            entry.value = static_cast<uint8_t>(entry.bytes[0]) |
                          static_cast<uint8_t>(entry.bytes[1]) << 8 |
                          static_cast<uint8_t>(entry.bytes[2]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(entry.bytes[3])) << 24;
            entry.bytes.clear();
        }
    }
    return e;
}

}  // namespace

// Eight bytes in all, with the directory's offset at byte 4, where WriteStackText later overwrites
// it.
std::string TiffHeader(uint32_t firstDirectory) {
    std::string out = "II";
    Put16(out, 42);
    Put32(out, firstDirectory);
    return out;
}

std::string TiffDirectory(const TiffPageTags& tags, uint32_t at, uint32_t next) {
    const std::vector<Entry> entries = EntriesOf(tags);
    std::string head;
    std::string values;
    // Where the values begin: behind the two-byte count, twelve bytes per entry and the four-byte
    // offset of the next directory. Eleven entries at 1000 give 1000 + 2 + 132 + 4 = 1138.
    uint32_t valuesAt = at + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    Put16(head, static_cast<uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        Put16(head, e.tag);
        Put16(head, e.type);
        Put32(head, e.count);
        if (e.bytes.empty()) {
            // SHORT values sit in the first two bytes of the field.
            Put32(head, e.value);
            continue;
        }
        // Values start on a word boundary.
        if ((valuesAt + values.size()) % 2 != 0)
            values += '\0';
        Put32(head, valuesAt + static_cast<uint32_t>(values.size()));
        values += e.bytes;
    }
    // An offset of 0 ends the chain of pages.
    Put32(head, next);
    return head + values;
}

namespace {

// Appends text, UTF-8, as UTF-16LE; a byte that starts no valid character becomes U+FFFD.
void AppendUtf16(std::string& out, std::string_view text) {
    auto unit = [&out](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell the length; 0 marks a continuation byte or one that
        // cannot start a character.
        const size_t length = c < 0x80       ? 1
                              : c >> 5 == 6  ? 2
                              : c >> 4 == 14 ? 3
                              : c >> 3 == 30 ? 4
                                             : 0;
        uint32_t code = length == 1   ? c
                        : length == 2 ? c & 0x1F
                        : length == 3 ? c & 0x0F
                                      : c & 0x07;
        bool valid = length != 0 && i + length <= text.size();
        for (size_t n = 1; valid && n < length; ++n) {
            const auto next = static_cast<unsigned char>(text[i + n]);
            // Continuation bytes have the high bits 10 and add six bits each: E2 82 AC gives
            // 0x20AC.
            valid = next >> 6 == 2;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are no characters.
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        valid =
            valid && code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            unit(0xFFFD);
            // Only one byte is skipped, so that reading resumes at the next possible start. E2 82
            // at the end of the text therefore gives two U+FFFD.
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // Past 16 bits a character takes two units: U+1F600 less 0x10000 is 0xF600, whose
            // upper ten bits give D83D and lower ten DE00.
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
        i += length;
    }
}

// A file past 32-bit offsets: 0, with the system's reason.
uint64_t TooLarge(const PendingFile& file, std::string& error) {
    error = "Can't write to " + file.Path().string() + ": " + std::strerror(EFBIG);
    return 0;
}

// Writes a stream of bytes from an offset on, a megabyte at a time.
class Stream {
  public:
    Stream(PendingFile& file, uint64_t at, std::string& error)
        : m_file(file), m_at(at), m_error(error) {
        m_buffer.reserve(kFlushAt + (1u << 16));  // pieces are small: it never grows
    }

    // The place in the file of the next byte, counting what is still buffered, so offsets can be
    // noted before anything is flushed.
    uint64_t At() const { return m_at + m_buffer.size(); }
    bool Ok() const { return m_ok; }

    void Put(std::string_view bytes) {
        m_buffer += bytes;
        // A remainder below the limit stays in the buffer; the user of the stream must call Flush
        // at the end.
        if (m_buffer.size() >= kFlushAt)
            Flush();
    }
    // Pads with zeros to a multiple of n.
    void Align(uint64_t n) {
        // At 13 with n = 4 it adds three zeros and stops at 16.
        while (At() % n != 0)
            m_buffer += '\0';
    }
    bool Flush() {
        if (m_ok && !m_buffer.empty()) {
            // The end of the block is checked, not its start. TooLarge returns 0, so the
            // comparison turns m_ok false.
            m_ok = At() <= std::numeric_limits<uint32_t>::max()
                       ? m_file.WriteAt(m_at, m_buffer, m_error)
                       : TooLarge(m_file, m_error) != 0;
        }
        // The position moves on and the buffer empties after a failure too, while m_ok stays false
        // and keeps later blocks from being written.
        m_at += m_buffer.size();
        m_buffer.clear();
        return m_ok;
    }

  private:
    static constexpr size_t kFlushAt = 1u << 20;
    PendingFile& m_file;
    uint64_t m_at;
    std::string& m_error;
    std::string m_buffer;
    bool m_ok = true;
};

}  // namespace

uint64_t WriteStackText(PendingFile& file, uint64_t at, const StackText& text, std::string& error) {
    Stream out(file, at, error);
    out.Align(4);
    const uint64_t dataAt = out.At();
    // The magic number "IJIJ", then the types "info" and "labl" with their counts, each as a
    // little-endian integer.
    std::string header = "JIJIofni";
    Put32(header, 1);
    header += "lbal";
    Put32(header, text.pages);
    out.Put(header);
    std::string piece;
    const uint64_t infoAt = out.At();
    // Each part is converted by itself, so a part must end on a whole character; one split over
    // two parts would become U+FFFD.
    text.info([&](std::string_view part) {
        piece.clear();
        AppendUtf16(piece, part);
        out.Put(piece);
    });
    const uint64_t infoSize = out.At() - infoAt;
    // Leaves the converted label in piece as well as returning its size in bytes. The loop below
    // uses the text, the later one the size, so label must give the same text for a page each
    // time.
    auto labelSize = [&](uint32_t page) {
        piece.clear();
        AppendUtf16(piece, text.label(page));
        return static_cast<uint32_t>(piece.size());
    };
    for (uint32_t page = 0; page < text.pages; ++page) {
        labelSize(page);
        out.Put(piece);
    }
    const uint64_t dataSize = out.At() - dataAt;

    out.Align(4);
    const uint64_t countsAt = out.At();
    std::string counts;
    // The sizes in the order of the data: the 20 bytes of the header, the info text, then each
    // label. That makes 2 + pages numbers, the count given to the first page's tags.
    Put32(counts, static_cast<uint32_t>(header.size()));
    Put32(counts, static_cast<uint32_t>(infoSize));
    out.Put(counts);
    for (uint32_t page = 0; page < text.pages; ++page) {
        counts.clear();
        Put32(counts, labelSize(page));
        out.Put(counts);
    }

    const uint64_t firstAt = out.At();
    const uint64_t pageBytes = uint64_t{text.width} * text.width * 2;
    for (uint32_t page = 0; page < text.pages && out.Ok(); ++page) {
        TiffPageTags tags;
        tags.width = tags.height = text.width;
        // The pixels of the pages follow the 8-byte header without gaps: at a width of 128, page
        // index 2 starts at 8 + 2 * 32768 = 65544.
        tags.stripOffset = static_cast<uint32_t>(8 + page * pageBytes);
        tags.pageName = text.label(page);
        // The description and the ImageJ data apply to the whole stack, so the first page alone
        // carries them.
        if (page == 0) {
            tags.description = text.description;
            tags.imageJCountsAt = static_cast<uint32_t>(countsAt);
            tags.imageJCounts = 2 + text.pages;
            tags.imageJDataAt = static_cast<uint32_t>(dataAt);
            tags.imageJDataSize = static_cast<uint32_t>(dataSize);
        }
        const uint64_t here = out.At();
        // The size is needed before the directory can name its successor. Measuring at offset 0
        // gives the true size because here is even, so the padding inside falls the same way.
        const uint64_t size = TiffDirectory(tags, 0, 0).size();
        if (here + size + 1 > std::numeric_limits<uint32_t>::max())
            return TooLarge(file, error);
        // Rounds up to even just as Align(2) does after the directory: 151 bytes at 1000 put the
        // next one at 1152. The two must agree or the chain breaks.
        const uint64_t next = page + 1 < text.pages ? here + size + size % 2 : 0;
        out.Put(TiffDirectory(tags, static_cast<uint32_t>(here), static_cast<uint32_t>(next)));
        out.Align(2);
    }
    const uint64_t end = out.At();
    // The directories must be written before the header points to them; if this fails, the header
    // is left as it was.
    if (!out.Flush())
        return 0;
    std::string first;
    Put32(first, static_cast<uint32_t>(firstAt));
    return file.WriteAt(4, first, error) ? end : 0;
}

}  // namespace sorvain
