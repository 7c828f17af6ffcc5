/*
 * Reads a protocol, a JSON list of steps, into a Protocol and writes protocols back out as JSON.
 * LoadProtocolFile reads the file and hands its text to ParseProtocolJson, which parses it and
 * calls ReadProtocol; that calls ReadStep for each step, and the small readers check single
 * values. A failed check goes through Refuse, and ParseProtocolJson turns the JsonRefusal it
 * catches into the error text, so one mistake refuses the whole file. ProtocolAsRun and
 * ProtocolFromSettings go the other way, and what they write must keep to the form ReadStep
 * accepts.
 */
#include "frontend/ProtocolFile.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "acquisition/RegionsFile.h"
#include "output/OutputModule.h"
#include "protocol/InputFile.h"
#include "protocol/PrintableText.h"
#include "sensor/JsonForm.h"
#include "sensor/Settings.h"
#include "sensor/SettingsTable.h"

namespace sorvain {
namespace {

constexpr int kNestingLimit = 24;  // the regions file's own depth, inline, and a little more
constexpr int kMaxCount = 1000000;
constexpr int kMaxIntervalMs = 86400000;
constexpr double kMaxWaitSeconds = 7 * 24 * 3600.0;
constexpr size_t kMaxPromptBytes = 2000;

// %g keeps bounds short in messages: 0.99 and 65000 come out like that, where std::to_string would
// give 0.990000. It keeps six digits, so a bound of 1234567 would show as 1.23457e+06.
std::string Shown(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

double Number(const Json::Value& value, const std::string& what, double above, double most) {
    if (!value.isNumeric() || !(value.asDouble() > above && value.asDouble() <= most))
        Refuse(what + " must be a number above " + Shown(above) + " and at most " + Shown(most));
    return value.asDouble();
}

// The limit counts bytes, not characters, so a letter of two bytes in UTF-8 counts twice; a text
// of exactly limit bytes passes.
std::string Text(const Json::Value& value, const std::string& what, size_t limit) {
    if (!value.isString())
        Refuse(what + " must be a text");
    if (value.asString().empty() || value.asString().size() > limit)
        Refuse(what + " must be a text of 1 to " + std::to_string(limit) + " bytes");
    return value.asString();
}

// Keeps the order of the list and takes an empty one. Each entry is looked up among those already
// read, so [1,2,1] is refused as naming 1 twice.
std::vector<int> Numbers(const Json::Value& value, const std::string& what, int low, int high) {
    if (!value.isArray() || value.size() > 4)
        Refuse(what + " must be a list of up to four numbers from " + std::to_string(low) + " to " +
               std::to_string(high));
    std::vector<int> numbers;
    for (const Json::Value& n : value) {
        const int v = Integer(n, what + "'s entries", low, high);
        if (std::find(numbers.begin(), numbers.end(), v) != numbers.end())
            Refuse(what + " names " + std::to_string(v) + " twice");
        numbers.push_back(v);
    }
    return numbers;
}

void ReadSettings(const Json::Value& json, const std::string& where, ProtocolStep& step) {
    Object(json, where);
    // jsoncpp keeps members sorted by name, so step.settings fills in that order and not in the
    // file's, and the first mistake reported is the first by name.
    for (const std::string& key : json.getMemberNames()) {
        const Json::Value& value = json[key];
        const std::string what = where + ": " + key;
        if (key == "channels") {
            step.channels = Numbers(value, what, 1, 4);
        } else if (key == "frame_size") {
            // jsoncpp's isInt also takes a real number with no fraction, so 12.0 passes as 12.
            if (!value.isInt() || (value.asInt() != 12 && value.asInt() != 24))
                Refuse(what + " must be 12 or 24");
            step.frameSize = value.asInt();
        } else if (key == "gain") {
            if (!value.isString() || (value.asString() != "low" && value.asString() != "high"))
                Refuse(what + " must be \"low\" or \"high\"");
            step.highGain = value.asString() == "high";
        } else if (key == "NumChipsInstalled") {
            // This must stand before FindSetting, or the key would be read like any other row of
            // the table.
            Refuse(what + " cannot be changed by a protocol: it is the instrument's");
        } else if (const SettingRow* row = FindSetting(key)) {
            switch (row->kind) {
                case SettingKind::Real:
                    step.settings.emplace_back(key, Number(value, what, row->min, row->max));
                    break;
                case SettingKind::Flag:
                case SettingKind::Gain:
                    // true and 1 both store 1, false and 0 both store 0, so the two spellings
                    // can't be told apart later.
                    if (!value.isBool() &&
                        !(value.isInt() && (value.asInt() == 0 || value.asInt() == 1)))
                        Refuse(what + " must be 0, 1, true or false");
                    step.settings.emplace_back(
                        key, value.isBool() ? (value.asBool() ? 1 : 0) : value.asInt());
                    break;
                case SettingKind::Integer:
                    step.settings.emplace_back(key, Integer(value, what, static_cast<int>(row->min),
                                                            static_cast<int>(row->max)));
                    break;
            }
        } else {
            Refuse(where + " has a member \"" + PrintableText(key, 64) +
                   "\" that is neither a key of Config.json nor channels, frame_size or gain");
        }
    }
}

std::vector<std::string> Outputs(const Json::Value& value, const std::string& what) {
    if (!value.isArray() || value.size() > 16)
        Refuse(what + " must be a list of data outputs such as [\"csv\", \"tiff\"]");
    std::vector<std::string> ids;
    for (const Json::Value& id : value) {
        if (!id.isString() || FindOutputKind(id.asString()) == nullptr)
            Refuse(what + " names \"" +
                   PrintableText(id.isString() ? id.asString() : id.toStyledString(), 64) +
                   "\", which is no data output");
        if (std::find(ids.begin(), ids.end(), id.asString()) != ids.end())
            Refuse(what + " names \"" + PrintableText(id.asString(), 64) + "\" twice");
        ids.push_back(id.asString());
    }
    return ids;
}

RegionSet ReadRegions(const Json::Value& json, const std::string& where,
                      const std::filesystem::path& folder) {
    Object(json, where);
    OnlyMembers(json, where, {"file", "inline"});
    // The two are equal when both members are given or neither is, and both cases are refused.
    if (json.isMember("file") == json.isMember("inline"))
        Refuse(where + " must have either \"file\" or \"inline\"");
    if (json.isMember("file")) {
        // A relative name is looked up from folder: "a.json" under "runs" gives "runs/a.json". An
        // absolute name replaces folder, as the path operator / does.
        const std::filesystem::path file = folder / Text(json["file"], where + ": file", 4096);
        RegionsRead read = LoadRegionsFile(file);
        if (!read.set)
            Refuse(where + ": " + read.error);
        return std::move(*read.set);
    }
    // The inline object is turned back into text so that ParseRegionsJson can check it by its own
    // rules. Its message then gets the step's place in front.
    Json::StreamWriterBuilder writer;
    RegionsRead read =
        ParseRegionsJson(Json::writeString(writer, Object(json["inline"], where + ": inline")));
    if (!read.set)
        Refuse(where + ": inline: " + read.error);
    return std::move(*read.set);
}

ProtocolStep ReadStep(const Json::Value& json, size_t index, const std::filesystem::path& folder) {
    const std::string number = "step " + std::to_string(index + 1);
    // jsoncpp throws when a member is asked of an array or a plain value, so the form is settled
    // before getMemberNames and the lookups below.
    Object(json, number);
    if (json.size() != 1)
        Refuse(number +
               " must be an object with one member, its kind: settings, auto_exposure, "
               "regions, background, capture, series, wait or prompt");
    const std::string kind = json.getMemberNames().front();
    const Json::Value& body = json[kind];
    const std::string where = number + " (" + kind + ")";
    ProtocolStep step;
    if (kind == "settings") {
        step.kind = ProtocolStep::Kind::Settings;
        ReadSettings(body, where, step);
    } else if (kind == "auto_exposure") {
        step.kind = ProtocolStep::Kind::AutoExposure;
        Object(body, where);
        // "chosen" is what an earlier run set; a new run chooses again.
        OnlyMembers(body, where, {"target", "chips", "min_ms", "max_ms", "trials", "chosen"});
        if (body.isMember("target"))
            step.limits.target = Number(body["target"], where + ": target", 0.0, 0.99);
        if (body.isMember("chips"))
            step.chips = Numbers(body["chips"], where + ": chips", 1, 4);
        if (body.isMember("min_ms"))
            step.limits.minMs = Number(body["min_ms"], where + ": min_ms", 0.0, 65000.0);
        if (body.isMember("max_ms"))
            step.limits.maxMs = Number(body["max_ms"], where + ": max_ms", 0.0, 65000.0);
        // Runs after both are read, so a min_ms given alone is measured against the max_ms the
        // step has by default.
        if (step.limits.minMs > step.limits.maxMs)
            Refuse(where + ": min_ms must not be above max_ms");
        if (body.isMember("trials"))
            step.limits.maxTrials = Integer(body["trials"], where + ": trials", 1, 100);
    } else if (kind == "regions") {
        step.kind = ProtocolStep::Kind::Regions;
        step.regions = ReadRegions(body, where, folder);
    } else if (kind == "background") {
        step.kind = ProtocolStep::Kind::Background;
        Object(body, where);
        OnlyMembers(body, where, {"frames", "from"});
        // Exactly one must be there. With "from", backgroundFrames keeps the value a new step has,
        // and nothing else in the step records the difference.
        if (body.isMember("frames") == body.isMember("from"))
            Refuse(where + " must have either \"frames\" or \"from\"");
        if (body.isMember("frames"))
            step.backgroundFrames = Integer(body["frames"], where + ": frames", 1, kMaxCount);
        else if (!body["from"].isString() || body["from"].asString() != "last_series")
            Refuse(where + ": from must be \"last_series\"");
    } else if (kind == "capture" || kind == "series") {
        // The two kinds share one path: a capture's "frames" and a series' "count" both land in
        // step.count, and only a series reads an interval, which may be 0.
        const bool series = kind == "series";
        step.kind = series ? ProtocolStep::Kind::Series : ProtocolStep::Kind::Capture;
        Object(body, where);
        if (series)
            OnlyMembers(body, where, {"count", "interval_ms", "outputs"});
        else
            OnlyMembers(body, where, {"frames", "outputs"});
        step.count = Integer(Member(body, series ? "count" : "frames", where),
                             where + (series ? ": count" : ": frames"), 1, kMaxCount);
        if (series)
            step.intervalMs = Integer(Member(body, "interval_ms", where), where + ": interval_ms",
                                      0, kMaxIntervalMs);
        if (body.isMember("outputs"))
            step.outputs = Outputs(body["outputs"], where + ": outputs");
    } else if (kind == "wait") {
        step.kind = ProtocolStep::Kind::Wait;
        Object(body, where);
        OnlyMembers(body, where, {"seconds"});
        const Json::Value& seconds = Member(body, "seconds", where);
        // Number leaves out its lower bound, but a wait of 0 is allowed, so the range is tested
        // here. The cast in the message gives 604800 in place of 604800.000000.
        if (!seconds.isNumeric() || !(seconds.asDouble() >= 0.0) ||
            seconds.asDouble() > kMaxWaitSeconds)
            Refuse(where + ": seconds must be a number from 0 to " +
                   std::to_string(static_cast<int>(kMaxWaitSeconds)));
        step.seconds = seconds.asDouble();
    } else if (kind == "prompt") {
        step.kind = ProtocolStep::Kind::Prompt;
        Object(body, where);
        OnlyMembers(body, where, {"text"});
        step.text = Text(Member(body, "text", where), where + ": text", kMaxPromptBytes);
    } else {
        Refuse(number + " is of a kind \"" + PrintableText(kind, 64) +
               "\" that is not known: settings, auto_exposure, regions, background, capture, "
               "series, wait or prompt");
    }
    return step;
}

Protocol ReadProtocol(const Json::Value& root, const std::filesystem::path& folder) {
    Object(root, "the file");
    OnlyMembers(root, "the file", {"version", "name", "steps"});
    const Json::Value& version = Member(root, "version", "the file");
    if (!version.isInt() || version.asInt() != kProtocolFileVersion)
        Refuse("version must be " + std::to_string(kProtocolFileVersion));
    Protocol protocol;
    protocol.name = Text(Member(root, "name", "the file"), "name", 100);
    const Json::Value& steps = Member(root, "steps", "the file");
    if (!steps.isArray())
        Refuse("steps must be a list");
    if (steps.empty())
        Refuse("steps must hold at least one step");
    if (steps.size() > kMaxProtocolSteps)
        Refuse(std::to_string(steps.size()) + " steps are more than the " +
               std::to_string(kMaxProtocolSteps) + " a protocol may hold");
    // Each step keeps its place in the list; ProtocolAsRun relies on the same index to put times
    // back into the right step.
    for (Json::ArrayIndex i = 0; i < steps.size(); ++i)
        protocol.steps.push_back(ReadStep(steps[i], i, folder));
    return protocol;
}

}  // namespace

// These names must match the kinds ReadStep takes. The switch has no default, so a compiler can
// warn of a kind left out; the return at the end serves a value outside the enum.
const char* StepKindName(ProtocolStep::Kind kind) {
    switch (kind) {
        case ProtocolStep::Kind::Settings:
            return "settings";
        case ProtocolStep::Kind::AutoExposure:
            return "auto_exposure";
        case ProtocolStep::Kind::Regions:
            return "regions";
        case ProtocolStep::Kind::Background:
            return "background";
        case ProtocolStep::Kind::Capture:
            return "capture";
        case ProtocolStep::Kind::Series:
            return "series";
        case ProtocolStep::Kind::Wait:
            return "wait";
        case ProtocolStep::Kind::Prompt:
            return "prompt";
    }
    return "step";
}

ProtocolRead ParseProtocolJson(std::string_view text, const std::filesystem::path& folder) {
    Json::CharReaderBuilder builder;
    // strictMode refuses comments, repeated keys and text after the value. It also sets a
    // stackLimit of its own, so the one used here has to be set after it.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["stackLimit"] = kNestingLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    ProtocolRead result;
    if (text.size() > kProtocolFileLimit) {
        result.error = "it is larger than " + std::to_string(kProtocolFileLimit) + " bytes";
        return result;
    }
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
            result.error = "it is not JSON: " + JsonReaderError(errors);
            return result;
        }
        // ReadProtocol returns only a whole protocol; when it throws, result.protocol stays empty
        // and a catch below fills error. Callers can thus go by protocol alone.
        result.protocol = ReadProtocol(root, folder);
        // The text is kept because ProtocolAsRun starts from it and not from the steps.
        result.protocol->text = std::string(text);
    } catch (const JsonRefusal& refusal) {
        result.error = refusal.text;
    } catch (const std::exception&) {
        // The reader throws on nesting deeper than its limit.
        result.error = "it is not JSON the file's form allows";
    }
    return result;
}

std::string ProtocolAsRun(const Protocol& protocol,
                          const std::vector<std::vector<std::pair<int, double>>>& chosen) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    const std::string& text = protocol.text;
    // A text that can't be parsed goes back unchanged, with no error reported.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr))
        return text;
    Json::Value& steps = root["steps"];
    // chosen runs parallel to the steps and may be shorter. With chosen[2] = {{1, 40.5}}, the
    // third step, if it is an auto_exposure, gets "chosen": {"1": 40.5}; ReadStep allows that
    // member, so the result can be loaded again.
    for (Json::ArrayIndex i = 0; i < steps.size() && i < chosen.size(); ++i) {
        if (chosen[i].empty() || !steps[i].isMember("auto_exposure"))
            continue;
        Json::Value times(Json::objectValue);
        for (const auto& [chip, ms] : chosen[i])
            times[std::to_string(chip)] = ms;
        steps[i]["auto_exposure"]["chosen"] = times;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    // Numbers as they were written (0.7, not 0.69999999999999996), times to a few microseconds.
    writer["precision"] = 10;
    return Json::writeString(writer, root) + "\n";
}

// Makes two steps, one with the settings and one series, in the form ParseProtocolJson reads. name
// is written as given; ReadProtocol takes one of 1 to 100 bytes.
std::string ProtocolFromSettings(const Settings& settings, const std::string& name) {
    Json::Value values(Json::objectValue);
    for (const SettingRow& row : kSettingsTable) {
        // ReadSettings refuses this key, so writing it would make the protocol unreadable.
        if (row.key == "NumChipsInstalled")
            continue;
        const double v = SettingNumber(row, settings);
        if (row.kind == SettingKind::Real)
            values[std::string(row.key)] = v;
        else
            values[std::string(row.key)] = static_cast<int>(v);
    }
    Json::Value settingsStep(Json::objectValue);
    settingsStep["settings"] = values;
    Json::Value series(Json::objectValue);
    series["count"] = settings.g_nKineticMaxCount;
    // The setting is in seconds and the file in milliseconds: 2 becomes 2000, and 86400 reaches
    // the most ReadStep takes.
    series["interval_ms"] = settings.g_nKineticInterval * 1000;
    Json::Value seriesStep(Json::objectValue);
    seriesStep["series"] = series;
    Json::Value root(Json::objectValue);
    root["version"] = kProtocolFileVersion;
    root["name"] = name;
    root["steps"].append(settingsStep);
    root["steps"].append(seriesStep);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    return Json::writeString(writer, root) + "\n";
}

ProtocolRead LoadProtocolFile(const std::filesystem::path& path) {
    const InputFileText file = ReadInputFile(path, kProtocolFileLimit);
    ProtocolRead result;
    if (file.status == InputFileStatus::Missing) {
        result.error = "The protocol file \"" + path.string() + "\" does not exist.";
        return result;
    }
    if (file.status != InputFileStatus::Read) {
        result.error = file.error;
        return result;
    }
    // The file's own folder goes along, so that a relative regions file named in a step is found
    // from the protocol's place, wherever the program runs.
    result = ParseProtocolJson(file.text, path.parent_path());
    // Errors from ParseProtocolJson are fragments without a full stop and are wrapped into a
    // sentence here, such as: The protocol file "a.json" is refused: steps must be a list.
    if (result.protocol)
        result.protocol->file = path;
    else
        result.error = "The protocol file \"" + PrintableText(path.string()) +
                       "\" is refused: " + result.error + ".";
    return result;
}

}  // namespace sorvain
