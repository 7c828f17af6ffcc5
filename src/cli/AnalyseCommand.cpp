/*
 * Plays a stored run through the requested outputs without an instrument. A replies recording is
 * recognised by its header and run again through the normal command path, with the recorded
 * command line and the outputs asked for now. Any other file is read as a finished run, and its
 * frames go to the region statistics and the output set. RecordedCommand and CommandWords are a
 * pair: one writes the quoted command line, the other reads it back, so their quoting must change
 * together.
 */
#include "cli/AnalyseCommand.h"

#include <cstdio>
#include <fstream>

#include "acquisition/RegionsFile.h"
#include "cli/CliRunner.h"
#include "cli/CliSink.h"
#include "cli/ExitStatus.h"
#include "frontend/Version.h"
#include "output/OutputDestinations.h"
#include "output/OutputSet.h"
#include "output/RunPlayback.h"
#include "output/Sha256.h"

namespace sorvain::cli {
namespace {

// How a replies recording begins, and its header's bound: a file that is none is not read far.
constexpr std::string_view kRepliesStart = "# input reports read from ";
constexpr size_t kMaxHeaderLines = 64;

// The '#' lines a replies recording begins with, without their "# "; none for another file.
std::vector<std::string> RepliesHeader(const std::filesystem::path& path) {
    std::error_code ec;
    // Only a regular file is opened for this look, because bytes read from a pipe here would be
    // gone for the reader that follows.
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; lines.size() < kMaxHeaderLines && std::getline(in, line);) {
        // The first line must carry the full marker, later ones only the "# " start. An ordinary
        // data file with comment lines therefore gives an empty list.
        if (!line.starts_with("# ") || (lines.empty() && !line.starts_with(kRepliesStart)))
            break;
        lines.push_back(line.substr(2));
    }
    return lines;
}

// The arguments of a "command: ..." line as RecordedCommand writes them.
std::optional<std::vector<std::string>> CommandWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // Words must be quoted and closed; an unquoted word, an open quote or a backslash at the
        // end refuses the whole line.
        if (text[i] != '"')
            return std::nullopt;
        std::string word;
        for (++i;; ++i) {
            if (i >= text.size())
                return std::nullopt;
            if (text[i] == '"')
                break;
            // Steps over the backslash and takes the next character as it is, so an escaped quote
            // does not end the word.
            if (text[i] == '\\' && ++i >= text.size())
                return std::nullopt;
            word += text[i];
        }
        ++i;
        words.push_back(std::move(word));
    }
    return words;
}

// The run of a replies recording played again through the session on a scripted transport of
// it, with the command line that made it and the outputs analyse asks for.
int AnalyseReplies(const Options& o, const std::vector<std::string>& header) {
    std::optional<std::vector<std::string>> words;
    std::vector<std::string> instrument;
    for (size_t i = 1; i < header.size(); ++i) {
        if (header[i].starts_with("command: "))
            words = CommandWords(std::string_view(header[i]).substr(9));
        else if (!words)
            instrument.push_back(header[i]);
    }
    const ParseResult parsed = words ? ParseOptions(*words) : ParseResult{};
    // Without a readable command line parsed holds no options, so a missing line and a damaged one
    // end here too.
    if (!parsed.options ||
        (parsed.options->command != "capture" && parsed.options->command != "kinetic")) {
        std::fprintf(stderr,
                     "sorvain-cli: %s names no capture or kinetic command line that made it\n",
                     o.analyseFile.c_str());
        return kUsageError;
    }
    Options run = *parsed.options;
    run.args.clear();
    // The recording becomes the only source. The simulation, device and recording options of the
    // old command line are cleared, while its actions and frame counts stay, since the recorded
    // replies answer those.
    run.replayFile = o.analyseFile;
    run.simulateChips.reset();
    run.simFaults = {};
    run.device.clear();
    run.recordFile.clear();
    run.recordRepliesFile.clear();
    // Nothing but the data files asked for now is written.
    run.saveImage.clear();
    run.log = false;
    run.saveConfig = false;
    run.outputs = o.outputs;
    run.regionsFile = o.regionsFile;
    run.fits = o.fits;
    run.origin = {"analysed from " + o.analyseFile + " (SHA-256 " + Sha256OfFile(o.analyseFile) +
                  ")"};
    run.recordedInstrument = instrument;
    return Run(run);
}

}  // namespace

std::string RecordedCommand(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& arg : args) {
        out += out.empty() ? "\"" : " \"";
        for (const char c : arg) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out;
}

int AnalyseCommand(const Options& o) {
    const std::vector<OutputRequest>& outputs = o.outputs;
    for (const OutputRequest& output : outputs) {
        // The run read is never replaced by its own re-analysis.
        std::error_code ec;
        // Compares the files themselves, so a link or another spelling of the path is caught as
        // well. An output that does not exist yet compares as false, and ec keeps the call from
        // throwing.
        if (std::filesystem::equivalent(output.path, o.analyseFile, ec)) {
            std::fprintf(stderr, "sorvain-cli: %s is the file analysed\n",
                         output.path.string().c_str());
            return kUsageError;
        }
    }
    if (const std::vector<std::string> header = RepliesHeader(o.analyseFile); !header.empty())
        return AnalyseReplies(o, header);

    std::shared_ptr<const RegionSet> regions;
    std::shared_ptr<RegionStatistics> statistics;
    if (!o.regionsFile.empty()) {
        RegionsRead read = LoadRegionsFile(o.regionsFile);
        if (!read.set) {
            std::fprintf(stderr, "sorvain-cli: %s\n", read.error.c_str());
            return kUsageError;
        }
        regions = std::make_shared<const RegionSet>(std::move(*read.set));
        statistics = std::make_shared<RegionStatistics>(regions);
    }
    RunRead read = ReadRunFile(o.analyseFile);
    if (!read.run) {
        std::fprintf(stderr, "sorvain-cli: %s\n", read.error.c_str());
        return kUsageError;
    }
    // Checked as a live run's are.
    if (const std::string problem = CheckDestinations(outputs, read.run->series);
        !problem.empty()) {
        std::fprintf(stderr, "sorvain-cli: %s\n", problem.c_str());
        return kUsageError;
    }
    CliSink sink;
    int32_t failures = 0;
    // The set holds the outputs and counts in failures, which is therefore read only after Close.
    OutputSet set(sink, failures);
    OutputRun run = AnalysisRun(*read.run, kSorvainVersion, regions);
    run.regionStatistics = statistics;
    run.fits = o.fits;
    set.Open(outputs, run);
    std::vector<FrameListener*> listeners{&set};
    // The statistics go first in the list, ahead of the output set, whose run refers to them.
    if (statistics)
        listeners.insert(listeners.begin(), statistics.get());
    PlayRun(*read.run, listeners);
    set.Close();
    std::fflush(stdout);
    if (failures > 0) {
        std::fprintf(stderr, "sorvain-cli: output files not written whole: %d\n", failures);
        return kUncleanRun;
    }
    return 0;
}

}  // namespace sorvain::cli
