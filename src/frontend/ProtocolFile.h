#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acquisition/AutoExposure.h"
#include "acquisition/Region.h"

namespace sorvain {

inline constexpr int kProtocolFileVersion = 1;
inline constexpr size_t kProtocolFileLimit = 1024 * 1024;
inline constexpr size_t kMaxProtocolSteps = 1000;

// One step of a protocol, as its file says it.
struct ProtocolStep {
    enum class Kind { Settings, AutoExposure, Regions, Background, Capture, Series, Wait, Prompt };
    Kind kind = Kind::Settings;

    // settings: rows of the settings table by key, then the channels, frame size and gain.
    std::vector<std::pair<std::string, double>> settings;
    std::optional<std::vector<int>> channels;
    std::optional<int> frameSize;  // 12 or 24
    std::optional<bool> highGain;
    // auto_exposure
    ExposureLimits limits;
    std::vector<int> chips;  // empty: every ticked chip
    // regions, read when the protocol is
    std::optional<RegionSet> regions;
    // background: from the next frames (a series of that many), or 0 for the last series
    int backgroundFrames = 0;
    // capture and series
    int count = 1;
    int intervalMs = 0;
    std::optional<std::vector<std::string>> outputs;  // ids; empty: csv, tiff and regions in use
    // wait
    double seconds = 0.0;
    // prompt
    std::string text;
};

// The step kind's name in the file and in a run folder's file names ("series").
const char* StepKindName(ProtocolStep::Kind kind);

struct Protocol {
    std::string name;
    std::vector<ProtocolStep> steps;
    std::string text;            // the file as read
    std::filesystem::path file;  // where it was read from; empty: given as text
};

struct ProtocolRead {
    std::optional<Protocol> protocol;
    std::string error;  // a sentence naming the step and member, when protocol is empty
};

// A protocol's text, read strictly and whole: a member not known or of the wrong type, a step
// of no known kind, a regions file that cannot be used or too many steps refuse it. Regions
// files are found relative to folder.
ProtocolRead ParseProtocolJson(std::string_view text, const std::filesystem::path& folder);

// The protocol's text as run: each auto_exposure step that chose times carries them as
// "chosen" ({"1": ms, ...}), which a later run of the file reads past.
std::string ProtocolAsRun(const Protocol& protocol,
                          const std::vector<std::vector<std::pair<int, double>>>& chosen);

struct Settings;

// A protocol of the settings in force (every row of the settings table a protocol may set) and
// one series of the kinetic properties' count and interval.
std::string ProtocolFromSettings(const Settings& settings, const std::string& name);

// The protocol file at path (a regular file of at most kProtocolFileLimit bytes); the error
// names the file.
ProtocolRead LoadProtocolFile(const std::filesystem::path& path);

}  // namespace sorvain
