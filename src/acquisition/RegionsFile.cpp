/*
 * Reads and writes region sets as JSON. Reading goes from LoadRegionsFile to ParseRegionsJson and
 * on to ReadSet, which hands each region and background to its own reader; the first rule broken
 * stops the reading, and ParseRegionsJson turns the refusal into the error text. Writing goes from
 * SaveRegionsFile through RegionsJson. Both directions must agree on member names and on the
 * row-by-row order of background values, because a member the reader does not know refuses the
 * file.
 */
#include "acquisition/RegionsFile.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <memory>
#include <sstream>

#include "protocol/InputFile.h"
#include "protocol/PrintableText.h"
#include "sensor/AtomicFile.h"
#include "sensor/JsonForm.h"

namespace sorvain {
namespace {

// Nesting deeper than the format's own is refused before it costs anything.
constexpr int kNestingLimit = 16;

// The type is checked first because asString would also turn numbers and booleans into text.
std::string Text(const Json::Value& value, const std::string& what) {
    if (!value.isString())
        Refuse(what + " must be a text");
    return value.asString();
}

int FrameSize(const Json::Value& value, const std::string& what) {
    // isInt comes first, since asInt throws on a text or a list and the message would then no
    // longer name the member.
    if (!value.isInt() || (value.asInt() != 12 && value.asInt() != 24))
        Refuse(what + " must be 12 or 24");
    return value.asInt();
}

// Reads the name before the rest so that later refusals can quote it, as in: region 3 "A1": chip.
// pixels is filled for both forms, so code that measures need not look at rect.
Region ReadRegion(const Json::Value& json, const std::string& where, int frameSize) {
    Object(json, where);
    OnlyMembers(json, where, {"name", "chip", "rect", "pixels"});
    Region region;
    region.name = Text(Member(json, "name", where), where + ": name");
    const std::string which = where + " \"" + PrintableText(region.name, 64) + "\"";
    region.chip = Integer(Member(json, "chip", which), which + ": chip", 1, 4);
    const bool hasRect = json.isMember("rect");
    // Equal flags mean both members are there or neither is; each case is refused.
    if (hasRect == json.isMember("pixels"))
        Refuse(which + " must have either \"rect\" or \"pixels\"");
    if (hasRect) {
        const Json::Value& rect = Object(json["rect"], which + ": rect");
        const std::string what = which + ": rect";
        OnlyMembers(rect, what, {"row", "col", "rows", "cols"});
        RegionRect r;
        r.row = Integer(Member(rect, "row", what), what + " row", 0, frameSize - 1);
        r.col = Integer(Member(rect, "col", what), what + " col", 0, frameSize - 1);
        r.rows = Integer(Member(rect, "rows", what), what + " rows", 1, frameSize);
        r.cols = Integer(Member(rect, "cols", what), what + " cols", 1, frameSize);
        const std::string frame = std::to_string(frameSize) + "x" + std::to_string(frameSize);
        // The two ranges alone still allow row 10 with 4 rows on a 12 frame; the sum 14 shows that
        // it would reach row 13. Row 8 with 4 rows sums to 12 and ends on the last row, 11.
        if (r.row + r.rows > frameSize)
            Refuse(what + " reaches row " + std::to_string(r.row + r.rows - 1) + ", outside the " +
                   frame + " frame");
        if (r.col + r.cols > frameSize)
            Refuse(what + " reaches column " + std::to_string(r.col + r.cols - 1) +
                   ", outside the " + frame + " frame");
        region.rect = r;
        region.pixels = RectPixels(r);
    } else {
        const Json::Value& pixels = Array(json["pixels"], which + ": pixels");
        // The count is capped, at 144 or 576, before a pixel is read or stored.
        if (pixels.size() > static_cast<Json::ArrayIndex>(frameSize * frameSize))
            Refuse(which + " lists more pixels than its frame has");
        for (const Json::Value& pixel : pixels) {
            const std::string what = which + ": a pixel";
            if (!pixel.isArray() || pixel.size() != 2)
                Refuse(what + " must be a list of its row and column");
            region.pixels.push_back({Integer(pixel[0], what + "'s row", 0, frameSize - 1),
                                     Integer(pixel[1], what + "'s column", 0, frameSize - 1)});
        }
        std::sort(region.pixels.begin(), region.pixels.end());
    }
    return region;
}

// frame_size is read early because it fixes the shape values must have. It is not compared with
// the set's frame size here: RegionStatistics uses a background just for frames of the same width.
RegionBackground ReadBackground(const Json::Value& json, const std::string& where) {
    Object(json, where);
    OnlyMembers(
        json, where,
        {"frame_size", "source", "frames", "time", "int_time_ms", "gain", "binning", "values"});
    RegionBackground bg;
    bg.frameSize = FrameSize(Member(json, "frame_size", where), where + ": frame_size");
    bg.source = Text(Member(json, "source", where), where + ": source");
    bg.frames = Integer(Member(json, "frames", where), where + ": frames", 1, 1 << 30);
    bg.time = Text(Member(json, "time", where), where + ": time");
    const Json::Value& intTime = Member(json, "int_time_ms", where);
    if (!intTime.isNumeric())
        Refuse(where + ": int_time_ms must be a number");
    bg.intTimeMs = intTime.asDouble();
    const std::string gain = Text(Member(json, "gain", where), where + ": gain");
    if (gain != "low" && gain != "high")
        Refuse(where + ": gain must be \"low\" or \"high\"");
    bg.lowGain = gain == "low";
    bg.binning = Integer(Member(json, "binning", where), where + ": binning", 0, 15);
    const Json::Value& rows = Array(Member(json, "values", where), where + ": values");
    const std::string shape = where + ": values must be " + std::to_string(bg.frameSize) +
                              " rows of " + std::to_string(bg.frameSize) + " numbers";
    // With the row count and each row's length checked, values ends up with exactly frameSize *
    // frameSize numbers, which BackgroundJson and RegionStatistics index as row * frameSize +
    // column.
    if (rows.size() != static_cast<Json::ArrayIndex>(bg.frameSize))
        Refuse(shape);
    for (const Json::Value& row : rows) {
        if (!row.isArray() || row.size() != static_cast<Json::ArrayIndex>(bg.frameSize))
            Refuse(shape);
        for (const Json::Value& value : row) {
            if (!value.isNumeric())
                Refuse(shape);
            bg.values.push_back(value.asDouble());
        }
    }
    return bg;
}

// The frame size is read before the regions, whose bounds depend on it. f0_frames and background
// may be missing; the set then keeps its default for them.
RegionSet ReadSet(const Json::Value& root) {
    Object(root, "the file");
    OnlyMembers(root, "the file", {"version", "frame_size", "regions", "background", "f0_frames"});
    const Json::Value& version = Member(root, "version", "the file");
    if (!version.isInt() || version.asInt() != kRegionsFileVersion)
        Refuse("version must be " + std::to_string(kRegionsFileVersion));
    RegionSet set;
    set.frameSize = FrameSize(Member(root, "frame_size", "the file"), "frame_size");
    if (root.isMember("f0_frames"))
        set.f0Frames = Integer(root["f0_frames"], "f0_frames", 1, kMaxF0Frames);
    const Json::Value& regions = Array(Member(root, "regions", "the file"), "regions");
    if (regions.size() > kMaxRegions)
        Refuse(std::to_string(regions.size()) + " regions are more than the " +
               std::to_string(kMaxRegions) + " a file may hold");
    for (Json::ArrayIndex i = 0; i < regions.size(); ++i)
        set.regions.push_back(
            ReadRegion(regions[i], "region " + std::to_string(i + 1), set.frameSize));
    if (root.isMember("background")) {
        const Json::Value& backgrounds = Object(root["background"], "background");
        // Limits the keys to 1 to 4, so stoi below cannot fail and chip 3 lands at index 2.
        OnlyMembers(backgrounds, "background", {"1", "2", "3", "4"});
        for (const std::string& chip : backgrounds.getMemberNames())
            set.backgrounds[static_cast<size_t>(std::stoi(chip) - 1)] =
                ReadBackground(backgrounds[chip], "the background of chip " + chip);
    }
    // Comes last because it judges the set as a whole, with regions and backgrounds filled in.
    if (std::string problem = RegionSetProblem(set); !problem.empty())
        Refuse(problem);
    return set;
}

// The inverse of ReadBackground. values must hold frameSize * frameSize numbers, as the loops
// index it by frameSize without looking at its length.
Json::Value BackgroundJson(const RegionBackground& bg) {
    Json::Value json(Json::objectValue);
    json["frame_size"] = bg.frameSize;
    json["source"] = bg.source;
    json["frames"] = bg.frames;
    json["time"] = bg.time;
    json["int_time_ms"] = bg.intTimeMs;
    json["gain"] = bg.lowGain ? "low" : "high";
    json["binning"] = bg.binning;
    Json::Value rows(Json::arrayValue);
    for (int r = 0; r < bg.frameSize; ++r) {
        Json::Value row(Json::arrayValue);
        for (int c = 0; c < bg.frameSize; ++c)
            row.append(bg.values[static_cast<size_t>(r * bg.frameSize + c)]);
        rows.append(row);
    }
    json["values"] = rows;
    return json;
}

}  // namespace

RegionsRead ParseRegionsJson(std::string_view text) {
    Json::CharReaderBuilder builder;
    // strictMode overwrites the settings, its own stackLimit among them, so the nesting limit is
    // set after it.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["stackLimit"] = kNestingLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    RegionsRead result;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
            result.error = "it is not JSON: " + JsonReaderError(errors);
            return result;
        }
        // set is assigned only when ReadSet returns, so a refusal at any depth leaves it empty.
        result.set = ReadSet(root);
    } catch (const JsonRefusal& refusal) {
        result.error = refusal.text;
    } catch (const std::exception&) {
        // The reader throws on nesting deeper than its limit.
        result.error = "it is not JSON the file's form allows";
    }
    return result;
}

// A read failure passes on the reader's own text, while a parse error is a clause wrapped into a
// sentence here, such as: The regions file "a.json" is refused: frame_size must be 12 or 24.
RegionsRead LoadRegionsFile(const std::filesystem::path& path) {
    const InputFileText file = ReadInputFile(path, kRegionsFileLimit);
    RegionsRead result;
    if (file.status != InputFileStatus::Read) {
        result.error = file.error;
        return result;
    }
    result = ParseRegionsJson(file.text);
    // The text does not carry its path, so file is filled in only here.
    if (result.set)
        result.set->file = path;
    else
        result.error = "The regions file \"" + PrintableText(path.string()) +
                       "\" is refused: " + result.error + ".";
    return result;
}

std::string RegionsJson(const RegionSet& set) {
    Json::Value root(Json::objectValue);
    root["version"] = kRegionsFileVersion;
    root["frame_size"] = set.frameSize;
    root["f0_frames"] = set.f0Frames;
    Json::Value regions(Json::arrayValue);
    for (const Region& region : set.regions) {
        Json::Value json(Json::objectValue);
        json["name"] = region.name;
        json["chip"] = region.chip;
        // A rectangle is saved without its pixels, which ReadRegion rebuilds with RectPixels; any
        // other region is saved pixel by pixel.
        if (region.rect) {
            Json::Value rect(Json::objectValue);
            rect["row"] = region.rect->row;
            rect["col"] = region.rect->col;
            rect["rows"] = region.rect->rows;
            rect["cols"] = region.rect->cols;
            json["rect"] = rect;
        } else {
            Json::Value pixels(Json::arrayValue);
            for (const RegionPixel& p : region.pixels) {
                Json::Value pixel(Json::arrayValue);
                pixel.append(p.row);
                pixel.append(p.col);
                pixels.append(pixel);
            }
            json["pixels"] = pixels;
        }
        regions.append(json);
    }
    root["regions"] = regions;
    Json::Value backgrounds(Json::objectValue);
    // Chips without a background get no key, and with no backgrounds the member is left out, which
    // ReadSet accepts.
    for (size_t chip = 1; chip <= set.backgrounds.size(); ++chip)
        if (const auto& bg = set.backgrounds[chip - 1])
            backgrounds[std::to_string(chip)] = BackgroundJson(*bg);
    if (!backgrounds.empty())
        root["background"] = backgrounds;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    return Json::writeString(writer, root) + "\n";
}

std::string SaveRegionsFile(const RegionSet& set, const std::filesystem::path& path) {
    const std::error_code error = WriteFileAtomically(path, RegionsJson(set));
    if (!error)
        return {};
    return "Can't write the regions file \"" + path.string() + "\": " + error.message() + ".";
}

}  // namespace sorvain
