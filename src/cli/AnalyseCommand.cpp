#include "cli/AnalyseCommand.h"

#include <cstdio>

#include "acquisition/RegionsFile.h"
#include "cli/CliSink.h"
#include "frontend/Version.h"
#include "output/OutputDestinations.h"
#include "output/OutputSet.h"
#include "output/RunPlayback.h"

namespace sorvain::cli {
namespace {

constexpr int kUsageError = 2;
constexpr int kUncleanRun = 3;

}  // namespace

int AnalyseCommand(const Options& o) {
    std::shared_ptr<const RegionSet> regions;
    if (!o.regionsFile.empty()) {
        RegionsRead read = LoadRegionsFile(o.regionsFile);
        if (!read.set) {
            std::fprintf(stderr, "sorvain-cli: %s\n", read.error.c_str());
            return kUsageError;
        }
        regions = std::make_shared<const RegionSet>(std::move(*read.set));
    }
    RunRead read = ReadRunFile(o.analyseFile);
    if (!read.run) {
        std::fprintf(stderr, "sorvain-cli: %s\n", read.error.c_str());
        return kUsageError;
    }
    std::vector<OutputRequest> outputs;
    for (const auto& [id, path] : {std::pair{"csv", o.csvFile}, std::pair{"tiff", o.tiffFile},
                                   std::pair{"regions", o.regionsCsvFile}}) {
        if (path.empty())
            continue;
        // The run read is never replaced by its own re-analysis.
        std::error_code ec;
        if (std::filesystem::equivalent(path, o.analyseFile, ec)) {
            std::fprintf(stderr, "sorvain-cli: %s is the file analysed\n", path.c_str());
            return kUsageError;
        }
        outputs.push_back({id, path});
    }
    // Checked as a live run's are.
    if (const std::string problem = CheckDestinations(outputs, read.run->series);
        !problem.empty()) {
        std::fprintf(stderr, "sorvain-cli: %s\n", problem.c_str());
        return kUsageError;
    }
    CliSink sink;
    int32_t failures = 0;
    OutputSet set(sink, failures);
    set.Open(outputs, AnalysisRun(*read.run, kSorvainVersion, regions));
    PlayRun(*read.run, {&set});
    set.Close();
    std::fflush(stdout);
    if (failures > 0) {
        std::fprintf(stderr, "sorvain-cli: output files not written whole: %d\n", failures);
        return kUncleanRun;
    }
    return 0;
}

}  // namespace sorvain::cli
