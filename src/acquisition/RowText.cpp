/*
 * Formats one pixel row, or a whole block of kinetic averages, as text appended to a string.
 * AppendRowLine writes head, values and tail through a raw pointer into room reserved at the
 * string's end, then cuts the string to the written length; only after that does it append in the
 * ordinary way, as for a frame's closing settings and time. Integers go through digit-pair writers
 * that check no bounds, so each caller must provide the room.
 */
#include "acquisition/RowText.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace sorvain {

namespace {

// "00" to "99", two digits written at a time.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The longest int64 text, "-9223372036854775808".
constexpr size_t kMaxIntChars = 20;

// n must be below 100: 47 copies the two characters at offset 94.
[[gnu::always_inline]] inline char* WritePair(char* p, uint32_t n) {
    std::memcpy(p, &kDigitPairs[2 * n], 2);
    return p + 2;
}

// n below 10,000, without leading zeros.
[[gnu::always_inline]] inline char* WriteSmall(char* p, uint32_t n) {
    if (n < 100) {
        if (n < 10) {
            *p = static_cast<char>('0' + n);
            return p + 1;
        }
        return WritePair(p, n);
    }
    // For 507, high is 5 and goes out as one digit, then 7 goes out as the pair 07, which keeps
    // the inner zero.
    const uint32_t high = n / 100;
    if (high < 10) {
        *p++ = static_cast<char>('0' + high);
    } else {
        p = WritePair(p, high);
    }
    return WritePair(p, n % 100);
}

char* WriteUnsigned(char* p, uint64_t n) {
    if (n < 10000) {
        return WriteSmall(p, static_cast<uint32_t>(n));
    }
    // The higher digits are written first by recursion, then the lowest four with their zeros:
    // 120005 becomes 12, then 00 and 05. A 20-digit number takes five calls.
    p = WriteUnsigned(p, n / 10000);
    const auto low = static_cast<uint32_t>(n % 10000);
    return WritePair(WritePair(p, low / 100), low % 100);
}

// Writes the decimal text of value at p, as std::to_chars does, and returns its end. Values of
// up to four digits, which rows are made of, take the inlined path.
[[gnu::always_inline]] inline char* WriteInt(char* p, int64_t value) {
    auto n = static_cast<uint64_t>(value);
    if (value < 0) {
        *p++ = '-';
        // Negating in unsigned arithmetic wraps without overflow, so the lowest int64 also comes
        // out right, as 9223372036854775808.
        n = 0 - n;
    }
    if (n < 10000) [[likely]] {
        return WriteSmall(p, static_cast<uint32_t>(n));
    }
    return WriteUnsigned(p, n);
}

char* WriteText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

void AppendInt(std::string& out, int64_t value) {
    char buffer[kMaxIntChars];
    out.append(buffer, WriteInt(buffer, value));
}

// "Temp (C): %3.2f" and the integration-time text; floats print as printf prints them.
void AppendCaptureSettings(std::string& out, std::string_view tempLabel, const RowLine& line,
                           int width) {
    char buffer[400];
    // The first text is appended before the second overwrites the buffer. Even the largest float
    // has 39 digits before the point, so neither text is cut and n is the length written.
    int n = std::snprintf(buffer, sizeof buffer, "%3.2f", static_cast<double>(line.temperature));
    out += tempLabel;
    out.append(buffer, static_cast<size_t>(n));
    n = std::snprintf(buffer, sizeof buffer, "  Int time(ms): %.1f   Gain: %s   Resolution: %d(X)",
                      static_cast<double>(line.intTime), line.gain == 1 ? "High" : "Low", width);
    out.append(buffer, static_cast<size_t>(n));
}

}  // namespace

void AppendRowLine(std::string& out, const RowLine& line, const TextOptions& options) {
    const int width = static_cast<int>(line.values.size());
    // The header, the values, the row number and the frame average are written into room
    // reserved for their longest text, then the string is cut to what was written.
    const size_t start = out.size();
    // Each value takes up to 22 characters with its comma and space. The fixed texts written here
    // come to at most 39 and the four numbers to 80, within the 64 + 60 added; new text needs this
    // sum raised.
    out.resize(start + 64 + line.values.size() * (kMaxIntChars + 2) + 3 * kMaxIntChars);
    char* const begin = out.data() + start;
    char* p = begin;
    if (line.row == 0 || line.frameStart) {
        p = WriteText(p, "\r\nChip #");
        p = WriteInt(p, line.chip);
        if (line.kineticRunning) {
            p = WriteText(p, " Frame set #");
            p = WriteInt(p, line.kineticFrames);
        }
        p = WriteText(p, "\r\n");
    }
    if (options.m_bAddComma) {
        for (const int32_t value : line.values) {
            p = WriteInt(p, value);
            *p++ = ',';
            *p++ = ' ';
        }
    } else {
        for (const int32_t value : line.values) {
            p = WriteInt(p, value);
            *p++ = ' ';
        }
    }
    if (options.m_bShowRowNum) {
        *p++ = ' ';
        p = WriteInt(p, line.row);
    }
    // The width is tested too, because row 11 of a 24 frame is an ordinary row.
    const bool lastRow12 = line.row == 11 && width == 12;
    const bool lastRow24 = line.row == 23 && width == 24;
    if ((lastRow12 || lastRow24) && options.m_bShowFrameAverage && line.frameComplete) {
        p = WriteText(p, lastRow12 ? " Frame average" : "  Frame average ");
        // Integer division drops the fraction: a sum of 1000 over 144 pixels prints 6.
        p = WriteInt(p, line.frameSum / (lastRow12 ? 144 : 576));
    }
    if (!lastRow12 && !lastRow24) {
        p = WriteText(p, "\r\n");
        out.resize(start + static_cast<size_t>(p - begin));
        return;
    }
    // Must come before the appends below, which write at the string's end; p and begin are not to
    // be used after them, as the string may move.
    out.resize(start + static_cast<size_t>(p - begin));
    const bool lastChip = line.chip == line.chipsInstalled;
    if (lastRow12) {
        if (lastChip && options.m_bShowCaptureSetting) {
            AppendCaptureSettings(out, "\r\nTemp (C): ", line, width);
            if (options.m_bShowTimeStamp) {
                out += " Time: ";
                AppendTimeStamp(out, line.time);
            }
        }
    } else if (lastChip) {
        // A 24x24 frame always carries its capture settings and time stamp.
        AppendCaptureSettings(out, "\r\n Temp (C): ", line, width);
        out += ' ';
        AppendTimeStamp(out, line.time);
    }
    out += "\r\n";
}

// j counts chips from 0, so 0 prints as Chip 1, while row numbers stay counted from 0. The last
// row takes an extra line break, which leaves a blank line after the block.
void AppendKineticAverageBlock(std::string& out, int j, const PixelGrid<int32_t>& averages,
                               int frameSizeRadio, int64_t frameAverage) {
    const int width = FrameWidthFor(frameSizeRadio);
    out += "\r\nChip ";
    AppendInt(out, j + 1);
    out += " Kinetic Average:\r\n";
    for (int r = 0; r < width; ++r) {
        for (int k = 0; k < width; ++k) {
            AppendInt(out, averages[r][k]);
            out += ' ';
        }
        out += ' ';
        AppendInt(out, r);
        if (r == width - 1) {
            out += " Frame average";
            AppendInt(out, frameAverage);
            out += "\r\n";
        }
        out += "\r\n";
    }
}

}  // namespace sorvain
