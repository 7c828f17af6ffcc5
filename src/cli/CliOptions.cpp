/*
 * Turns the command line into an Options record, or into one message that says what is wrong,
 * without touching an instrument. The words are walked once by a shared index: global options up
 * to the command, then the options and actions that command accepts. Actions are appended in the
 * order given, because they are run in that order. Rules that involve several options are checked
 * after the walks, so the order in which the user wrote them does not matter there.
 */
#include "cli/CliOptions.h"

#include "frontend/SimFaultText.h"
#include "sensor/DialogChecks.h"
#include "sensor/SettingsTable.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

namespace sorvain::cli {

const char* const kUsage =
    "usage: sorvain-cli [--simulate[=CHIPS]] [--sim-seed N] [--replay FILE] [--record FILE]\n"
    "                   [--record-replies FILE] [--config FILE] [--timeout-ms N]\n"
    "                   [--device PATH|SERIAL]\n"
    "                   [--sim-fault drop=N|error=CHIP|bad-check=BLOCK|unplug-after=N]\n"
    "                   COMMAND [OPTIONS] [ACTIONS] [--save-config] | --help | --version\n"
    "commands: list | info | trim | capture [--frames N] | kinetic [--count N] [--interval-ms M]\n"
    "          | analyse FILE [--csv FILE] [--tiff FILE] [--regions FILE] [--regions-csv FILE]\n"
    "          | run PROTOCOL [--out DIR] [--yes]\n"
    "          | regions grid --rows R --cols C --origin ROW,COL --pitch ROWS,COLS\n"
    "            --size ROWS,COLS [--chips LIST] [--shape rect|circle] [--frame-size 12|24]\n"
    "            [--f0-frames N] --out FILE\n"
    "capture and kinetic: [--log] [--save-image FILE] [--csv FILE] [--tiff FILE]\n"
    "                     [--regions FILE] [--regions-csv FILE] [--fits-csv FILE]\n"
    "                     [--output ID=FILE]\n"
    "                     [--fit-models LIST] [--fit-quantity mean|mean_minus_background|dff0]\n"
    "                     [--fit-window START:END] [--fit-threshold VALUE]\n"
    "                     [--fit-baseline-frames N]\n"
    "                     [--display KEY=0|1] [--contrast P]\n"
    "actions: --int-time CH=MS  --binning CH=VALUE  --gain low|high  --frame-size 12|24\n"
    "         --channels LIST  --pipeline on|off  --channel-map \"CH,CHIP,LED;CH,CHIP,LED\"\n"
    "         --remap on|off  --display KEY=0|1  --contrast P  --temperature\n"
    "         --auto-exposure[=TARGET]\n";

namespace {

std::optional<int> OnOff(std::string_view text) {
    if (text == "on")
        return 1;
    if (text == "off")
        return 0;
    return std::nullopt;
}

// "CH=VALUE" with CH in 1..4.
std::optional<std::pair<int, std::string>> ChannelPair(std::string_view text) {
    // Splits at the first equals sign, so "2=10" gives channel 2 and the text "10". The text is
    // not judged here and may be empty; the caller checks it for its own option.
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    const auto channel = IntegerIn(text.substr(0, eq), 1, 4);
    if (!channel)
        return std::nullopt;
    return std::make_pair(*channel, std::string(text.substr(eq + 1)));
}

// Reads exactly two rows of three numbers: "1,2,3;4,1,2" gives {1,2,3} and {4,1,2}. Any missing,
// extra or out-of-range field refuses the whole text.
std::optional<std::array<std::array<int, 3>, 2>> MapRows(std::string_view text) {
    std::array<std::array<int, 3>, 2> rows{};
    constexpr std::array<int, 3> kMax{8, 4, 4};  // channel, chip, LED
    for (int r = 0; r < 2; ++r) {
        const size_t semi = text.find(';');
        // True when the separator is missing in the first row or present in the second. "1,1,1"
        // fails in the first round, and a third row fails in the second.
        if ((r == 0) == (semi == std::string_view::npos))
            return std::nullopt;
        std::string_view row = r == 0 ? text.substr(0, semi) : text;
        if (r == 0)
            text = text.substr(semi + 1);
        for (int f = 0; f < 3; ++f) {
            const size_t comma = row.find(',');
            // The same test for commas: the first two fields need one after them, the last must
            // have none. "1,2" fails at the second field and "1,2,3,4" at the third.
            if ((f < 2) == (comma == std::string_view::npos))
                return std::nullopt;
            const auto value = IntegerIn(f < 2 ? row.substr(0, comma) : row, 1, kMax[f]);
            if (!value)
                return std::nullopt;
            rows[r][f] = *value;
            if (f < 2)
                row = row.substr(comma + 1);
        }
    }
    return rows;
}

// The output an option such as "--csv" names; none for any other word.
const OutputKind* OutputOption(std::string_view option) {
    // A word with an underscore is turned away before the lookup, so a spelling such as
    // "--regions_csv" ends as an unknown option.
    if (!option.starts_with("--") || option.find('_') != std::string_view::npos)
        return nullptr;
    return FindOutputOption(option.substr(2));
}

std::string OutputIds() {
    std::string ids;
    for (const OutputKind& kind : OutputKinds())
        ids += (ids.empty() ? "" : ", ") + std::string(kind.id);
    return ids;
}

// False when the run has that output already: one file would silently win or be lost.
bool AddOutput(Options& o, const OutputKind& kind, const std::string& path) {
    // Compared by ID and not by path, so an output asked for by its own option and again through
    // --output counts as the same one.
    for (const OutputRequest& output : o.outputs)
        if (output.id == kind.id)
            return false;
    o.outputs.push_back({kind.id, path});
    return true;
}

// A decimal number, all of text; nothing when it is not one.
std::optional<double> Number(const std::string& text) {
    // strtod skips leading white space by itself, so it has to be refused beforehand.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The end test refuses trailing text such as "1.5x". The finite test refuses "nan" and "inf",
    // and also "1e999", which strtod turns into infinity.
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The fit options; false with error set when one is wrong.
bool TakeFitOption(const std::string& a, const std::optional<std::string>& v, FitOptions& fits,
                   std::string& error) {
    if (a == "--fit-models") {
        // The list given replaces the models already in the options instead of adding to them.
        fits.models.clear();
        std::string_view list = v ? std::string_view(*v) : std::string_view();
        while (!list.empty()) {
            const size_t comma = list.find(',');
            const auto model = FitModelNamed(list.substr(0, comma));
            if (!model) {
                // Emptying the list makes one unknown name fail the whole option through the check
                // below, which also catches a missing or empty value.
                fits.models.clear();
                break;
            }
            fits.models.push_back(*model);
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        }
        if (fits.models.empty())
            error = "--fit-models takes a list of linear, exponential and threshold";
    } else if (a == "--fit-quantity") {
        const auto quantity = v ? FitQuantityNamed(*v) : std::nullopt;
        if (quantity)
            fits.quantity = *quantity;
        else
            error = "--fit-quantity takes mean, mean_minus_background or dff0";
    } else if (a == "--fit-window") {
        // Splits at the first colon. "2:5" sets both ends, and ":5" leaves the start unset. In
        // "1:2:3" the end text is "2:3", which is no number, so the option is refused.
        const size_t colon = v ? v->find(':') : std::string::npos;
        const std::string start = v && colon != std::string::npos ? v->substr(0, colon) : "";
        const std::string end = v && colon != std::string::npos ? v->substr(colon + 1) : "";
        fits.windowStart = Number(start);
        fits.windowEnd = Number(end);
        // Number gives nothing both for an end left out and for a malformed one; only the text
        // tells them apart, so an unset end is wrong just when its text is not empty.
        if (colon == std::string::npos || (!start.empty() && !fits.windowStart) ||
            (!end.empty() && !fits.windowEnd))
            error = "--fit-window takes START:END in seconds, either may be left out";
    } else if (a == "--fit-threshold") {
        fits.threshold = v ? Number(*v) : std::nullopt;
        if (!fits.threshold)
            error = "--fit-threshold takes a number";
    } else {
        // The caller passes five option names and four are handled above, so this branch is
        // --fit-baseline-frames. A new fit option needs a branch of its own before it.
        const auto n = v ? IntegerIn(*v, 2, kMaxBaselineFrames) : std::nullopt;
        if (n)
            fits.baselineFrames = static_cast<int>(*n);
        else
            error = "--fit-baseline-frames takes a number from 2 to " +
                    std::to_string(kMaxBaselineFrames);
    }
    // The combined check runs after each fit option, on the values gathered so far and the
    // defaults of the rest, so it can refuse before later options are read.
    if (error.empty())
        error = FitOptionsProblem(fits);
    return error.empty();
}

// A plain decimal number of milliseconds, as every other number on the command line is plain:
// no sign, blank or exponent.
bool PlainDecimal(std::string_view text) {
    // Splits at the first point and wants digits on both sides of it. "10" and "2.5" pass. ".5"
    // and "10." have an empty side, "1.2.3" leaves a point in the fraction, and "-1" or "1e3" hold
    // characters that are no digits.
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return !text.empty() && digits(whole) && digits(fraction) &&
           (point == std::string_view::npos || !fraction.empty()) && !whole.empty();
}

// Options that may be given more than once: the actions, each run in its turn, and the faults.
bool Repeatable(std::string_view option) {
    // Keys are compared without a value part, so ParseOptions cuts "=..." off first. An option not
    // listed here may be given once, which makes this the place to enter a new action.
    static const std::set<std::string_view> repeatable = {
        "--sim-fault",     "--int-time",    "--binning",     "--gain",  "--frame-size",
        "--channels",      "--pipeline",    "--channel-map", "--remap", "--display",
        "--contrast",      "--temperature", "--help",        "-h",      "--version",
        "--auto-exposure", "--output"};
    return repeatable.contains(option);
}

}  // namespace

// Returns either options or a message. Both loops advance the same index, and a failure returns at
// once, so the message names the first problem met.
ParseResult ParseOptions(const std::vector<std::string>& args) {
    Options o;
    o.args = args;
    size_t i = 0;
    auto fail = [](std::string message) { return ParseResult{std::nullopt, std::move(message)}; };
    // The word after the current option, which it takes as its value.
    auto value = [&]() -> std::optional<std::string> {
        // Moves i onto the value, so the loop's own step then goes past it. The next word is taken
        // whatever it looks like, and the caller decides whether it will do. At the end of the
        // line i stays where it is.
        if (i + 1 >= args.size())
            return std::nullopt;
        return args[++i];
    };

    // A second value of one option would silently win or be lost.
    std::set<std::string> given;
    auto givenTwice = [&](const std::string& a) {
        if (!a.starts_with("-"))
            return false;
        // Forms with and without a value share one key, so "--simulate" followed by "--simulate=2"
        // counts as twice, and "--auto-exposure=0.8" is found among the repeatable options.
        const std::string key = a.starts_with("--simulate=")        ? "--simulate"
                                : a.starts_with("--auto-exposure=") ? "--auto-exposure"
                                                                    : a;
        // A repeatable option is never entered in the set. For the others, insert reports false in
        // second when the key was there already.
        return !Repeatable(key) && !given.insert(key).second;
    };

    // Noted apart from the faults themselves, because --sim-fault may come before --simulate;
    // whether the two go together is checked after the loop.
    bool simFaultGiven = false;
    // Global options, up to the command.
    for (; i < args.size() && o.command.empty(); ++i) {
        // Copied: taking a value moves i on.
        const std::string a = args[i];
        std::string error;
        const OptionTaken common = TakeCommonOption(args, i, o, error);
        if (common == OptionTaken::Wrong)
            return fail(error);
        // Checked once the value is known to be sound, so that a wrong value is named first.
        if (givenTwice(a))
            return fail(a + " is given more than once");
        if (common == OptionTaken::Yes)
            continue;
        if (a == "--replay" || a == "--record") {
            const auto v = value();
            if (!v || v->empty())
                return fail(a + " takes a file name");
            (a == "--replay" ? o.replayFile : o.recordFile) = *v;
        } else if (a == "--timeout-ms") {
            const auto v = value();
            const auto n = v ? IntegerIn(*v, 0, INT32_MAX) : std::nullopt;
            if (!n)
                return fail("--timeout-ms takes a number of milliseconds");
            o.timeoutMs = *n;
        } else if (a == "--device") {
            const auto v = value();
            if (!v || v->empty())
                return fail("--device takes a device path or serial number");
            o.device = *v;
        } else if (a == "--sim-fault") {
            const auto v = value();
            if (!v || !AddSimFault(*v, o.simFaults))
                return fail(
                    "--sim-fault takes drop=N, error=CHIP (1-4), bad-check=BLOCK (0-3) or "
                    "unplug-after=N");
            simFaultGiven = true;
        } else if (a == "list" || a == "info" || a == "trim" || a == "capture" || a == "kinetic" ||
                   a == "analyse" || a == "regions") {
            // Setting the command ends this loop. A global option handled only here, such as
            // --timeout-ms, is an unknown option once it stands after the command.
            o.command = a;
        } else if (a == "run") {
            o.command = a;
            // The protocol file must follow the word run directly. A word starting with two dashes
            // is refused, so "run --yes FILE" fails instead of taking "--yes" as the file.
            const auto v = value();
            if (!v || v->empty() || v->starts_with("--"))
                return fail("run takes a protocol file");
            o.protocolFile = *v;
        } else {
            return fail("unknown option or command: " + a);
        }
    }
    // --help and --version need no command, and win over anything after them.
    for (const std::string& a : args) {
        // Looks at all words, also those after the command, before the second loop has judged
        // them. "capture --frames x --help" therefore asks for help, while a wrong global option
        // has already failed above.
        o.help = o.help || a == "--help" || a == "-h";
        o.version = o.version || a == "--version";
    }
    if (o.help || o.version)
        return ParseResult{o, {}};
    if (o.command.empty())
        return fail("no command given");
    if (o.simulateChips && !o.replayFile.empty())
        return fail("--simulate and --replay cannot be used together");
    if (simFaultGiven && !o.simulateChips)
        return fail("--sim-fault needs --simulate");
    // The index stands just past the command here, and the grid parser takes over from it, so the
    // action loop and its checks do not apply to this command.
    if (o.command == "regions") {
        std::string error;
        o.grid = ParseGridCommand(args, i, error);
        if (!o.grid)
            return fail(error);
        return {o, {}};
    }

    const bool analyses = o.command == "analyse";
    if (analyses) {
        // The file has to come right after the command; its options follow it.
        if (i >= args.size() || args[i].empty() || args[i].starts_with("--"))
            return fail("analyse takes the file of a run: analyse FILE");
        o.analyseFile = args[i++];
    }
    // What a run writes: the outputs of a live run's frames or of a run read back.
    const bool writes = o.command == "capture" || o.command == "kinetic" || analyses;
    // Separates what needs live frames, the log and the saved image, from the outputs, regions and
    // fits that a stored run can feed as well.
    const bool acquires = writes && !analyses;
    // Each --channel-map is its own dialog; a --remap right after it is set in the same dialog,
    // any other --remap opens one of its own.
    std::optional<size_t> mapJustGiven;
    bool fitOptionGiven = false;
    for (; i < args.size(); ++i) {
        const std::string a = args[i];
        // Takes the position left by the previous word and clears it in one step, so only a
        // --remap directly after --channel-map sees it. With --gain or any other option between
        // them, the --remap gets an action of its own.
        const std::optional<size_t> mapBefore = std::exchange(mapJustGiven, std::nullopt);
        if (a == "--save-config") {
            o.saveConfig = true;
        } else if (a == "--frames" && o.command == "capture") {
            const auto v = value();
            const auto n = v ? IntegerIn(*v, 1, 1000000) : std::nullopt;
            if (!n)
                return fail("--frames takes a number from 1");
            o.frames = *n;
        } else if (a == "--count" && o.command == "kinetic") {
            const auto v = value();
            const auto n = v ? IntegerIn(*v, 1, 1000000) : std::nullopt;
            if (!n)
                return fail("--count takes a number from 1");
            o.kineticCount = *n;
        } else if (a == "--interval-ms" && o.command == "kinetic") {
            const auto v = value();
            // Zero is allowed. The upper bound is 24 hours: 24 * 3600 * 1000 = 86400000 ms.
            const auto n = v ? IntegerIn(*v, 0, 86400000) : std::nullopt;
            if (!n)
                return fail("--interval-ms takes a number of milliseconds");
            o.kineticIntervalMs = *n;
        } else if (a == "--out" && o.command == "run") {
            const auto v = value();
            if (!v || v->empty())
                return fail("--out takes a folder");
            o.outDir = *v;
        } else if (a == "--yes" && o.command == "run") {
            o.yes = true;
        } else if (a == "--log" && acquires) {
            o.log = true;
        } else if (a == "--save-image" && acquires) {
            const auto v = value();
            if (!v || v->empty())
                return fail("--save-image takes a file name");
            o.saveImage = *v;
        } else if (const OutputKind* kind = OutputOption(a); kind && writes) {
            const auto v = value();
            if (!v || v->empty())
                return fail(a + " takes a file name");
            if (!AddOutput(o, *kind, *v))
                return fail(a + " is given more than once");
        } else if (a == "--output" && writes) {
            const auto v = value();
            const size_t eq = v ? v->find('=') : std::string::npos;
            const OutputKind* named =
                eq != std::string::npos ? FindOutputKind(v->substr(0, eq)) : nullptr;
            // A kind is found only when there is a value with an equals sign, so the tests after
            // the null check may use v and eq. "csv=" fails the second one, since nothing follows
            // the sign.
            if (named == nullptr || eq + 1 == v->size())
                return fail("--output takes ID=FILE with an output ID: " + OutputIds());
            if (!AddOutput(o, *named, v->substr(eq + 1)))
                return fail("the output " + std::string(named->id) + " is given more than once");
        } else if (a == "--regions" && writes) {
            const auto v = value();
            if (!v || v->empty())
                return fail(a + " takes a file name");
            o.regionsFile = *v;
        } else if ((a == "--fit-models" || a == "--fit-quantity" || a == "--fit-window" ||
                    a == "--fit-threshold" || a == "--fit-baseline-frames") &&
                   writes) {
            fitOptionGiven = true;
            std::string error;
            if (!TakeFitOption(a, value(), o.fits, error))
                return fail(error);
        } else if (analyses) {
            // Stands ahead of the action branches on purpose: a stored run has no instrument to
            // set, so --gain, --temperature and the other actions end here for analyse.
            return fail("unknown option for analyse: " + a);
        } else if (a == "--int-time" || a == "--binning") {
            const auto v = value();
            const auto pair = v ? ChannelPair(*v) : std::nullopt;
            if (!pair)
                return fail(a + " takes CH=VALUE with CH from 1 to 4");
            Action action(a == "--int-time" ? Action::Kind::IntTime : Action::Kind::Binning);
            action.channel = pair->first;
            action.text = pair->second;
            if (action.kind == Action::Kind::Binning) {
                // The value is kept both as a number and as the text set above; only whole numbers
                // from 0 to 15 get this far.
                const auto bin = IntegerIn(pair->second, 0, 15);
                if (!bin)
                    return fail("--binning takes a value from 0 to 15");
                action.value = *bin;
            } else {
                if (!PlainDecimal(pair->second))
                    return fail(
                        "--int-time takes CH=MS with MS a plain decimal number such as "
                        "10 or 2.5");
                // Refused as the dialog would refuse it, before the instrument is touched.
                const Checked<float> checked = CheckIntTimeText(pair->second);
                if (!checked.value)
                    return fail("--int-time " + *v + ": " + checked.message);
                action.milliseconds = *checked.value;
            }
            o.actions.push_back(action);
        } else if (a == "--gain") {
            const auto v = value();
            if (!v || (*v != "low" && *v != "high"))
                return fail("--gain takes low or high");
            // The action carries a choice and not a quantity: low is 0 and high is 1, just as the
            // frame sizes below become 0 for 12 and 1 for 24.
            o.actions.emplace_back(Action::Kind::Gain, *v == "low" ? 0 : 1);
        } else if (a == "--frame-size") {
            const auto v = value();
            if (!v || (*v != "12" && *v != "24"))
                return fail("--frame-size takes 12 or 24");
            o.actions.emplace_back(Action::Kind::FrameSize, *v == "12" ? 0 : 1);
        } else if (a == "--channels") {
            const auto v = value();
            if (!v)
                return fail("--channels takes a list such as 1,3");
            // Bit n-1 stands for channel n, so "1,3" gives 1 + 4 = 5. Naming a channel twice
            // changes nothing, and an empty value leaves the mask 0.
            int mask = 0;
            std::string_view list = *v;
            while (!list.empty()) {
                const size_t comma = list.find(',');
                const auto n = IntegerIn(list.substr(0, comma), 1, 4);
                if (!n)
                    return fail("--channels takes channels from 1 to 4, such as 1,3");
                mask |= 1 << (*n - 1);
                list =
                    comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
            }
            o.actions.emplace_back(Action::Kind::Channels, mask);
        } else if (a == "--pipeline" || a == "--remap") {
            const auto v = value();
            const auto on = v ? OnOff(*v) : std::nullopt;
            if (!on)
                return fail(a + " takes on or off");
            if (a == "--remap") {
                // Without a --channel-map just before, a new action is appended first, and the
                // fallback index below then points at it. Otherwise the flag goes into the action
                // that already holds the rows.
                if (!mapBefore) {
                    o.actions.emplace_back(Action::Kind::ChannelMap);
                }
                o.actions[mapBefore.value_or(o.actions.size() - 1)].remap = *on;
            } else {
                o.actions.emplace_back(Action::Kind::Pipeline, *on);
            }
        } else if (a == "--channel-map") {
            const auto v = value();
            const auto rows = v ? MapRows(*v) : std::nullopt;
            if (!rows)
                return fail(
                    "--channel-map takes \"CH,CHIP,LED;CH,CHIP,LED\" (CH 1-8, CHIP 1-4, LED 1-4)");
            // Taken before the append, so it is the index of the action about to be added. An
            // index stays right when the list grows, where a pointer might not.
            mapJustGiven = o.actions.size();
            o.actions.emplace_back(Action::Kind::ChannelMap);
            o.actions.back().mapRows = rows;
        } else if (a == "--display") {
            const auto v = value();
            const size_t eq = v ? v->find('=') : std::string::npos;
            // The flag is read first, and the key is looked up only when the flag is 0 or 1. A
            // missing value, a bad flag and an unknown key thus all leave row null and share one
            // message.
            const auto flag =
                eq != std::string::npos ? IntegerIn(v->substr(eq + 1), 0, 1) : std::nullopt;
            const SettingRow* row = flag ? FindSetting(v->substr(0, eq)) : nullptr;
            // Settings that are found but are not display settings are refused as well.
            if (row == nullptr || !row->display)
                return fail(
                    "--display takes KEY=0 or KEY=1 with a key of Config.json: VFlip1..VFlip4, "
                    "ShowRowNum, ShowTimeStamp, ShowCaptureSetting, ShowFrameAverage, AddComma");
            Action action(Action::Kind::Display, *flag);
            action.text = v->substr(0, eq);
            o.actions.push_back(action);
        } else if (a == "--contrast") {
            const auto v = value();
            const auto p = v ? IntegerIn(*v, 0, 100) : std::nullopt;
            if (!p)
                return fail("--contrast takes a position from 0 to 100");
            o.actions.emplace_back(Action::Kind::Contrast, *p);
        } else if (a == "--temperature") {
            o.actions.emplace_back(Action::Kind::Temperature);
        } else if (a == "--auto-exposure" || a.starts_with("--auto-exposure=")) {
            Action action(Action::Kind::AutoExposure);
            // A longer word than the bare option has a target after the equals sign. The bare
            // option leaves the action's fraction at its default.
            if (a.size() > std::string_view("--auto-exposure").size()) {
                const std::string text = a.substr(a.find('=') + 1);
                // Text that is no plain decimal becomes 0, which the range test below refuses, so
                // malformed and out-of-range targets fail alike. Both bounds are excluded: 0.8
                // passes, while 0 and 1 do not.
                const double target = PlainDecimal(text) ? std::strtod(text.c_str(), nullptr) : 0.0;
                if (!(target > 0.0 && target < 1.0))
                    return fail("--auto-exposure takes a target above 0 and below 1, such as 0.8");
                action.fraction = target;
            }
            o.actions.push_back(action);
        } else {
            return fail("unknown option for " + o.command + ": " + a);
        }
        // Uses the set the global loop has filled too, so an option accepted in both places is
        // still caught when it is given once before the command and once after it.
        if (givenTwice(a))
            return fail(a + " is given more than once");
    }
    if (analyses && o.saveConfig)
        return fail("analyse takes no --save-config");
    if (o.command == "list" && (!o.actions.empty() || o.saveConfig))
        return fail("list takes no options");
    bool fitsAsked = false;
    for (const OutputRequest& output : o.outputs) {
        const OutputKind* kind = FindOutputKind(output.id);
        // Checked after the walk because --regions may come later on the line than the output that
        // needs it.
        if (kind->needsRegionsTo != nullptr && o.regionsFile.empty())
            return fail("--" + std::string(kind->option) + " needs the regions to " +
                        kind->needsRegionsTo + ": --regions FILE");
        fitsAsked = fitsAsked || output.id == "fits";
    }
    // Fit options alone would have no effect on any file, so they are refused; like the regions,
    // the output they belong to may be named before or after them.
    if (fitOptionGiven && !fitsAsked)
        return fail("the fit options need --fits-csv FILE");
    return {o, {}};
}

}  // namespace sorvain::cli
