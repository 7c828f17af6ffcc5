#include "acquisition/RowText.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace sorvain {

namespace {

void AppendInt(std::string& out, int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// "Temp (C): %3.2f" and the integration-time text; floats print as printf prints them.
void AppendCaptureSettings(std::string& out, std::string_view tempLabel, const RowLine& line,
                           int width) {
    char buffer[400];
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
    if (line.row == 0 || line.frameStart) {
        out += "\r\nChip #";
        AppendInt(out, line.chip);
        if (line.kineticRunning) {
            out += " Frame set #";
            AppendInt(out, line.kineticFrames);
        }
        out += "\r\n";
    }
    // The row's numbers are written into one buffer and appended at once: the output text of a
    // long series is mostly these.
    constexpr std::ptrdiff_t kLongestValue = 13;  // "-2147483648, "
    char buffer[256];
    char* at = buffer;
    for (const int32_t value : line.values) {
        if (buffer + sizeof buffer - at < kLongestValue) {
            out.append(buffer, at);
            at = buffer;
        }
        at = std::to_chars(at, buffer + sizeof buffer, value).ptr;
        if (options.m_bAddComma) {
            *at++ = ',';
        }
        *at++ = ' ';
    }
    out.append(buffer, at);
    if (options.m_bShowRowNum) {
        out += ' ';
        AppendInt(out, line.row);
    }
    const bool lastChip = line.chip == line.chipsInstalled;
    if (line.row == 11 && width == 12) {
        if (options.m_bShowFrameAverage && line.frameComplete) {
            out += " Frame average";
            AppendInt(out, line.frameSum / 144);
        }
        if (lastChip && options.m_bShowCaptureSetting) {
            AppendCaptureSettings(out, "\r\nTemp (C): ", line, width);
            if (options.m_bShowTimeStamp) {
                out += " Time: ";
                AppendTimeStamp(out, line.time);
            }
        }
    } else if (line.row == 23 && width == 24) {
        if (options.m_bShowFrameAverage && line.frameComplete) {
            out += "  Frame average ";
            AppendInt(out, line.frameSum / 576);
        }
        // A 24x24 frame always carries its capture settings and time stamp.
        if (lastChip) {
            AppendCaptureSettings(out, "\r\n Temp (C): ", line, width);
            out += ' ';
            AppendTimeStamp(out, line.time);
        }
    }
    out += "\r\n";
}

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
