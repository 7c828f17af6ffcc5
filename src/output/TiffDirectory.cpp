#include "output/TiffDirectory.h"

namespace sorvain {
namespace {

enum Type : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4 };

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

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
    bytes += '\0';
    return {tag, kAscii, static_cast<uint32_t>(bytes.size()), 0, bytes};
}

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
    e.push_back(Long(279, t.width * t.height * 2));
    if (!t.pageName.empty())
        e.push_back(Ascii(285, t.pageName));
    e.push_back(Short(339, 1));  // SampleFormat: unsigned
    if (!t.imageJCounts.empty()) {
        std::string counts;
        for (uint32_t c : t.imageJCounts)
            Put32(counts, c);
        e.push_back({50838, kLong, static_cast<uint32_t>(t.imageJCounts.size()), 0, counts});
        e.push_back({50839, kByte, static_cast<uint32_t>(t.imageJData.size()), 0, t.imageJData});
    }
    // A value of four bytes or fewer sits in the entry itself.
    for (Entry& entry : e) {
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

std::string TiffHeader(uint32_t firstDirectory) {
    std::string out = "II";
    Put16(out, 42);
    Put32(out, firstDirectory);
    return out;
}

uint32_t NextDirectoryField(const TiffPageTags& tags, uint32_t at) {
    return at + 2 + 12 * static_cast<uint32_t>(EntriesOf(tags).size());
}

std::string TiffDirectory(const TiffPageTags& tags, uint32_t at, uint32_t next) {
    const std::vector<Entry> entries = EntriesOf(tags);
    std::string head;
    std::string values;
    uint32_t valuesAt = NextDirectoryField(tags, at) + 4;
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
    Put32(head, next);
    return head + values;
}

void ImageJMetadata(const std::string& info, const std::vector<std::string>& labels,
                    TiffPageTags& tags) {
    auto utf16 = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            // The texts are ASCII; anything else shows as '?' rather than as a wrong letter.
            out += static_cast<char>(c < 0x80 ? c : '?');
            out += '\0';
        }
        return out;
    };
    std::string header = "JIJI";  // the magic number "IJIJ" as a little-endian integer
    std::vector<uint32_t> counts{0};
    std::string data;
    if (!info.empty()) {
        header += "ofni";  // the type "info", as a little-endian integer
        Put32(header, 1);
        const std::string text = utf16(info);
        counts.push_back(static_cast<uint32_t>(text.size()));
        data += text;
    }
    if (!labels.empty()) {
        header += "lbal";  // "labl"
        Put32(header, static_cast<uint32_t>(labels.size()));
        for (const std::string& label : labels) {
            const std::string text = utf16(label);
            counts.push_back(static_cast<uint32_t>(text.size()));
            data += text;
        }
    }
    counts[0] = static_cast<uint32_t>(header.size());
    tags.imageJCounts = counts;
    tags.imageJData = header + data;
}

}  // namespace sorvain
