#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RowReplies.h"
#include "support/SessionFixture.h"

namespace sorvain::test {

namespace fs = std::filesystem;

// Rows x columns of corrected values of one frame.
using Values = std::vector<std::vector<int32_t>>;

// Raw bytes of pixel i of row r of chip c in the f-th frame (from 0) the chip sends: the fine
// reading changes from chip to chip, row to row and frame to frame; one pixel carries a high
// byte, so that swapped bytes or a missed correction show.
inline RawPixel Raw(int c, int r, int i, int f) {
    // Steps whose averages over two and three frames are not whole.
    constexpr int kStep[4] = {0, 3, 4, 9};
    const int d = kStep[f % 4];
    if (r == 1 && i == 2)
        return {static_cast<uint8_t>(64 + d), 0x35};
    return {static_cast<uint8_t>((5 * r + 2 * i + 3 * c) % 50 + d), 0};
}

// The low-gain FPN offset of coefficient column g of chip c in the trim below.
inline int FpnLow(int c, int g) {
    return 100 - 10 * c - g;
}

// The trim of TrimText has unit coefficients, so the offset is hb, and every pixel Raw makes
// passes the consistency check: the value is (hb >> 4) * 256 + lb + hb, less the column's FPN
// offset, plus 100. The high-gain FPN offset is 100 everywhere.
inline int32_t Corrected(RawPixel p, int correctionChip, int col, int width, bool lowGain = true) {
    const int g = width == 12 ? col : col / 2;
    const int fpn = lowGain ? FpnLow(correctionChip, g) : 100;
    return (p.hb >> 4) * 256 + p.lb + p.hb - fpn + 100;
}

// The values chip c's f-th frame shows when corrected with the calibration of correctionChip.
inline Values FrameValues(int c, int correctionChip, int width, int f, bool lowGain = true) {
    Values v(width, std::vector<int32_t>(width));
    for (int r = 0; r < width; ++r)
        for (int i = 0; i < width; ++i)
            v[r][i] = Corrected(Raw(c, r, i, f), correctionChip, i, width, lowGain);
    return v;
}

// One section per chip, with only its two FPN tables: the low-gain offsets differ by chip and
// column, so a value tells which calibration and which coefficient column corrected it.
inline std::string TrimText(int chips) {
    std::string text;
    for (int c = 1; c <= chips; ++c) {
        text += "DEF CHIP" + std::to_string(c) + " {\r\nFpn_lg {";
        for (int g = 0; g < 12; ++g)
            text += " " + std::to_string(FpnLow(c, g));
        text += " }\r\nFpn_hg {";
        for (int g = 0; g < 12; ++g)
            text += " 100";
        text += " }\r\n}\r\n";
    }
    return text;
}

// A Config.json with the channel boxes, the frame size and the contrast; the slider at 100
// gives divisor 2, so that the images show many grey levels.
inline std::string ConfigText(std::array<int, 4> channels, int frameSize, int contrast = 100,
                              const std::string& more = "") {
    std::string text = "{";
    for (int n = 0; n < 4; ++n)
        text += "\"ChanMask" + std::to_string(n + 1) + "\":" + std::to_string(channels[n]) + ",";
    text += "\"FrameSize\":" + std::to_string(frameSize) +
            ",\"ContrastSliderPos\":" + std::to_string(contrast) + more + "}";
    return text;
}

inline std::array<int, 4> FirstChannels(int chips) {
    std::array<int, 4> mask{};
    for (int n = 0; n < chips; ++n)
        mask[n] = 1;
    return mask;
}

// What the texts print besides the values.
struct TextContext {
    int chipsInstalled = 1;
    std::string gain = "Low";
    int kineticFrame = 0;  // 0: no series running
};

inline constexpr const char* kTemperatureText = "25.50";
inline constexpr const char* kStampText = "2026-12-15_090507";

inline std::string Join(const std::vector<int32_t>& values) {
    std::string text;
    for (int32_t v : values)
        text += std::to_string(v) + " ";
    return text;
}

// The line of row r with the default display options.
inline std::string RowText(int chip, int r, const Values& v, const TextContext& ctx) {
    const int width = static_cast<int>(v.size());
    std::string text;
    if (r == 0) {
        text += "\r\nChip #" + std::to_string(chip);
        if (ctx.kineticFrame != 0)
            text += " Frame set #" + std::to_string(ctx.kineticFrame);
        text += "\r\n";
    }
    text += Join(v[r]) + " " + std::to_string(r);
    if (r == width - 1) {
        int64_t sum = 0;
        for (const auto& row : v)
            for (int32_t x : row)
                sum += x;
        const std::string settings = "  Int time(ms): 1.0   Gain: " + ctx.gain +
                                     "   Resolution: " + std::to_string(width) + "(X)";
        if (width == 12) {
            text += " Frame average" + std::to_string(sum / 144);
            if (chip == ctx.chipsInstalled)
                text += std::string("\r\nTemp (C): ") + kTemperatureText + settings +
                        " Time: " + kStampText;
        } else {
            text += "  Frame average " + std::to_string(sum / 576);
            if (chip == ctx.chipsInstalled)
                text +=
                    std::string("\r\n Temp (C): ") + kTemperatureText + settings + " " + kStampText;
        }
    }
    return text + "\r\n";
}

inline std::string FrameText(int chip, const Values& v, const TextContext& ctx, int rows = -1) {
    std::string text;
    const int count = rows < 0 ? static_cast<int>(v.size()) : rows;
    for (int r = 0; r < count; ++r)
        text += RowText(chip, r, v, ctx);
    return text;
}

// The kinetic average block as the series file receives it.
inline std::string AverageBlock(int chip, const Values& averages) {
    const int width = static_cast<int>(averages.size());
    int64_t sum = 0;
    for (const auto& row : averages)
        for (int32_t x : row)
            sum += x;
    std::string text = "\r\nChip " + std::to_string(chip) + " Kinetic Average:\r\n";
    for (int r = 0; r < width; ++r) {
        text += Join(averages[r]) + " " + std::to_string(r);
        if (r == width - 1)
            text += " Frame average" + std::to_string(sum / (width * width)) + "\r\n";
        text += "\r\n";
    }
    return text;
}

// A chip's whole store (48 rows) holding v in its top-left corner and zeros elsewhere.
inline ChipFrame StoreOf(const Values& v) {
    ChipFrame frame{};
    for (size_t r = 0; r < v.size(); ++r)
        for (size_t i = 0; i < v[r].size(); ++i)
            frame[r][i] = v[r][i];
    return frame;
}

// The memory image at 96 dpi with the given chip indices drawn.
inline MemoryImage ExpectedImage(int chips, int width, int divisor,
                                 const std::map<int, Values>& drawn,
                                 std::array<bool, 4> flips = {}) {
    const int c24 = chips == 1 ? 14 : 7;
    const int cell = width == 12 ? 2 * c24 : c24;
    const int square = 24 * c24;
    MemoryImage image;
    image.width = chips == 1 ? square : 2 * square;
    image.height = chips <= 2 ? square : 2 * square;
    image.pixels.assign(static_cast<size_t>(image.width * image.height), 0);
    for (const auto& [j, v] : drawn) {
        const int x0 = (j % 2) * square;
        const int y0 = (j / 2) * square;
        for (int i = 0; i < width; ++i) {
            for (int k = 0; k < width; ++k) {
                const int32_t value =
                    i < static_cast<int>(v.size()) && k < static_cast<int>(v.size()) ? v[i][k] : 0;
                const auto grey = static_cast<uint8_t>(std::clamp(value / divisor, 0, 255));
                const int x = flips[j] ? width - 1 - k : k;
                for (int y = y0 + i * cell; y < y0 + (i + 1) * cell; ++y)
                    std::memset(&image.pixels[static_cast<size_t>(y * image.width + x0 + x * cell)],
                                grey, static_cast<size_t>(cell));
            }
        }
    }
    return image;
}

inline ::testing::AssertionResult SameImage(const MemoryImage& actual,
                                            const MemoryImage& expected) {
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure()
               << "size " << actual.width << "x" << actual.height << ", expected " << expected.width
               << "x" << expected.height;
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (actual.at(x, y) == expected.at(x, y))
                continue;
            if (mismatches++ == 0)
                first = "(" + std::to_string(x) + "," + std::to_string(y) +
                        "): " + std::to_string(actual.at(x, y)) + " instead of " +
                        std::to_string(expected.at(x, y));
        }
    }
    if (mismatches == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << mismatches << " pixels differ, first " << first;
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A session over an instrument that answers CaptureFrame with the rows of Raw (each chip's
// frames counted from 0), the temperature query with 25.5 degrees and every other frame with
// its echo. Start-up reads a trim.dat of one section per chip.
struct CaptureFixture : SessionFixture {
    std::array<int, 4> framesSent{};  // frames answered per chip index
    int failChipIndex = -1;           // this chip's frame stops after rowsBeforeFailure rows
    int rowsBeforeFailure = 0;
    bool powerOn = true;
    // Replies inserted after the first `insertAfter` rows of the next frame.
    std::vector<Packet> inserted;
    int insertAfter = 0;

    void SetUp() override {
        SessionFixture::SetUp();
        transport.responder = [this](const Packet& frame) { return Answer(frame); };
    }

    std::vector<Packet> Answer(const Packet& frame) {
        if (const auto request = AsFrameRequest(frame)) {
            const int f = framesSent[request->chipIndex]++;
            const int rows = request->chipIndex == failChipIndex ? rowsBeforeFailure : -1;
            auto replies = FrameReplies(
                *request, [f](int c, int r, int i) { return Raw(c, r, i, f); }, rows);
            if (!inserted.empty()) {
                replies.insert(replies.begin() + insertAfter, inserted.begin(), inserted.end());
                inserted.clear();
            }
            return replies;
        }
        Packet reply = Echo(frame);
        if (frame[1] == kCmdQuery && frame[3] == kTypeSensorTemp) {
            const float degrees = 25.5f;
            std::memcpy(&reply[5], &degrees, sizeof degrees);
        }
        if (frame[1] == kCmdQuery && frame[3] == kTypePowerSaving)
            reply[5] = powerOn ? 1 : 0;
        return {reply};
    }

    // A fresh session with `chips` trim sections (or the trim given) and the given Config.json,
    // started up; what start-up sent and showed is forgotten.
    void Start(int chips, const std::string& config, const std::string& trim = "") {
        WriteFile("Trim/trim.dat", trim.empty() ? TrimText(chips) : trim);
        WriteFile("Config.json", config);
        ui = RecordingUiSink{};
        framesSent = {};
        MakeSession();
        session->StartUp();
        ASSERT_EQ(session->State().g_nChipsInstalled, chips);
        TakeWritten();
        ui.messages.clear();
    }

    void EnableRemap() {
        ChannelMap map;
        map.m_bRemapEnable = 1;
        session->OnChannelMapClosed(map);
        ASSERT_EQ(session->State().g_bChannelRemap, 1);
        TakeWritten();
    }

    ImagePage& Page() { return session->Image(); }
    const SharedState& State() { return session->State(); }

    // The frames a capture sends before its first CaptureFrame: the temperature read.
    static std::vector<std::string> TemperatureFrames() {
        Packet select{}, temp{};
        BuildSelectChip(select, 0);
        BuildReadSensorTemp(temp);
        return {FrameHex(select), FrameHex(temp)};
    }
    static std::string CaptureHex(int chipIndex, bool wide, bool remap) {
        Packet p{};
        BuildCaptureFrame(p, static_cast<uint8_t>(chipIndex), wide, remap);
        return FrameHex(p);
    }
};

}  // namespace sorvain::test
