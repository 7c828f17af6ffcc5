#include "sensor/ConfigJson.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace sorvain {
namespace {

constexpr const char* kIntTimeKeys[4] = {"IntTimeCh1", "IntTimeCh2", "IntTimeCh3", "IntTimeCh4"};
constexpr const char* kTxBinKeys[4] = {"TxBin1", "TxBin2", "TxBin3", "TxBin4"};
constexpr const char* kChanMaskKeys[4] = {"ChanMask1", "ChanMask2", "ChanMask3", "ChanMask4"};
constexpr const char* kVFlipKeys[4] = {"VFlip1", "VFlip2", "VFlip3", "VFlip4"};

int AsFlag(int value) {
    return value != 0 ? 1 : 0;
}

// A JSON number or true/false; null, strings, arrays and objects cannot become a setting.
std::optional<double> NumberAt(const Json::Value& root, const char* key) {
    const Json::Value* member = root.find(key, key + std::char_traits<char>::length(key));
    if (member == nullptr || !(member->isNumeric() || member->isBool())) {
        return std::nullopt;
    }
    return member->asDouble();
}

void LoadFloat(const Json::Value& root, const char* key, float& setting) {
    const auto number = NumberAt(root, key);
    // A value beyond the float range has no float to become.
    if (number && std::fabs(*number) <= std::numeric_limits<float>::max()) {
        setting = static_cast<float>(*number);
    }
}

void LoadInt(const Json::Value& root, const char* key, int low, int high, int& setting) {
    if (const auto number = NumberAt(root, key)) {
        setting = static_cast<int>(std::clamp(std::trunc(*number), double(low), double(high)));
    }
}

void LoadFlag(const Json::Value& root, const char* key, int& setting) {
    if (const auto number = NumberAt(root, key)) {
        setting = *number != 0.0 ? 1 : 0;
    }
}

}  // namespace

std::string ConfigToJsonText(const ConfigValues& v) {
    Json::Value root(Json::objectValue);
    for (int i = 0; i < 4; ++i) {
        root[kIntTimeKeys[i]] = static_cast<double>(v.g_fIntTime[i]);
        root[kTxBinKeys[i]] = v.g_nTxBin[i];
        root[kChanMaskKeys[i]] = AsFlag(v.g_bChanSelected[i]);
        root[kVFlipKeys[i]] = AsFlag(v.m_bVFlip[i]);
    }
    root["GainMode"] = AsFlag(v.g_bLowGain);
    root["FrameSize"] = v.g_nFrameSize;
    root["PipeMode"] = AsFlag(v.m_bPipeMode);
    root["KineCount"] = static_cast<Json::UInt>(v.g_nKineticMaxCount);
    root["KineTime"] = static_cast<Json::UInt>(v.g_nKineticInterval);
    root["NumChipsInstalled"] = v.g_nChipsInstalled;
    root["ContrastSliderPos"] = v.m_nContrastPos;
    root["ShowRowNum"] = AsFlag(v.m_bShowRowNum);
    root["ShowTimeStamp"] = AsFlag(v.m_bShowTimeStamp);
    root["ShowCaptureSetting"] = AsFlag(v.m_bShowCaptureSetting);
    root["ShowFrameAverage"] = AsFlag(v.m_bShowFrameAverage);
    root["AddComma"] = AsFlag(v.m_bAddComma);
    // The compact writer keeps members sorted, writes reals as "%.17g" plus ".0" where needed
    // and ends with one line break: exactly the file's form.
    return Json::FastWriter().write(root);
}

std::optional<ConfigValues> MergeConfigJsonText(std::string_view text,
                                                const ConfigValues& current) {
    Json::Value root;
    try {
        Json::Reader reader;
        if (!reader.parse(text.data(), text.data() + text.size(), root, false)) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        // The reader throws on nesting too deep to parse.
        return std::nullopt;
    }
    if (!root.isObject()) {
        return std::nullopt;
    }

    ConfigValues v = current;
    for (int i = 0; i < 4; ++i) {
        LoadFloat(root, kIntTimeKeys[i], v.g_fIntTime[i]);
    }
    // The gain is read as an integer first, so 0.5 means high gain; any other non-zero is low.
    if (const auto gain = NumberAt(root, "GainMode")) {
        v.g_bLowGain = std::trunc(*gain) != 0.0 ? 1 : 0;
    }
    for (int i = 0; i < 4; ++i) {
        LoadInt(root, kTxBinKeys[i], kTxBinMin, kTxBinMax, v.g_nTxBin[i]);
    }
    LoadInt(root, "FrameSize", kFrameSizeMin, kFrameSizeMax, v.g_nFrameSize);
    for (int i = 0; i < 4; ++i) {
        LoadFlag(root, kChanMaskKeys[i], v.g_bChanSelected[i]);
    }
    LoadFlag(root, "PipeMode", v.m_bPipeMode);
    LoadInt(root, "KineCount", kKineticCountMin, kKineticCountMax, v.g_nKineticMaxCount);
    LoadInt(root, "KineTime", kKineticIntervalMin, kKineticIntervalMax, v.g_nKineticInterval);
    LoadInt(root, "NumChipsInstalled", kChipsMin, kChipsMax, v.g_nChipsInstalled);
    LoadInt(root, "ContrastSliderPos", kContrastPosMin, kContrastPosMax, v.m_nContrastPos);
    for (int i = 0; i < 4; ++i) {
        LoadFlag(root, kVFlipKeys[i], v.m_bVFlip[i]);
    }
    LoadFlag(root, "ShowRowNum", v.m_bShowRowNum);
    LoadFlag(root, "ShowTimeStamp", v.m_bShowTimeStamp);
    LoadFlag(root, "ShowCaptureSetting", v.m_bShowCaptureSetting);
    LoadFlag(root, "ShowFrameAverage", v.m_bShowFrameAverage);
    LoadFlag(root, "AddComma", v.m_bAddComma);
    return v;
}

}  // namespace sorvain
