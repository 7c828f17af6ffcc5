/*
 * Holds the table of data outputs and two searches over it. An entry joins an output's names and
 * file extensions to a function that lists the files a run would write and one that makes the
 * output, so callers work from the entry and need not know the concrete class. Both searches walk
 * the table in order and return a pointer into it, which stays good because the table is not
 * rebuilt.
 */
#include <algorithm>

#include "output/CsvOutput.h"
#include "output/FitsOutput.h"
#include "output/OutputModule.h"
#include "output/RegionsOutput.h"
#include "output/TiffOutput.h"

namespace sorvain {
namespace {

std::vector<std::filesystem::path> OneFile(const std::filesystem::path& path, bool) {
    return {path};
}

// OutputSet looks for partial files beside each file listed here, so a series has to list its
// summary too.
std::vector<std::filesystem::path> CsvFiles(const std::filesystem::path& path, bool series) {
    if (series)
        return {path, SummaryPathFor(path)};
    return {path};
}

// Each output class gets its own instantiation, which gives the table plain function pointers of
// one signature.
template <typename Module>
std::unique_ptr<OutputModule> Make(MessageSink& messages, int32_t& failures) {
    return std::make_unique<Module>(messages, failures);
}

}  // namespace

const std::vector<OutputKind>& OutputKinds() {
    // The initialisers are positional: a field added to OutputKind needs a value at the same place
    // in each entry.
    static const std::vector<OutputKind> kinds = {
        {"csv",
         "csv",
         nullptr,
         {".csv"},
         "one line per chip frame with the run's circumstances in '#' lines; a series also "
         "gets FILE_summary.csv with each pixel's mean and sample SD",
         &CsvFiles,
         false,
         &Make<CsvOutput>},
        {"tiff",
         "tiff",
         nullptr,
         {".tif", ".tiff"},
         "one 16-bit TIFF hyperstack, chips as channels and captures as frames, as ImageJ "
         "opens it",
         &OneFile,
         true,
         &Make<TiffOutput>},
        {"regions",
         "regions-csv",
         "measure",
         {"_regions.csv"},
         "one line per chip frame and region of interest: pixels, mean, sample SD, min, max, "
         "saturated, background and dF/F0; written only while regions are in use",
         &OneFile,
         false,
         &Make<RegionsOutput>},
        {"fits",
         "fits-csv",
         "fit",
         {"_fits.csv"},
         "one line per region of interest and model when the run ends: linear, single "
         "exponential and threshold time fitted to each region's figure, with standard errors; "
         "written only while regions are in use",
         &OneFile,
         false,
         &Make<FitsOutput>},
    };
    return kinds;
}

const OutputKind* FindOutputKind(std::string_view id) {
    for (const OutputKind& kind : OutputKinds())
        if (id == kind.id)
            return &kind;
    return nullptr;
}

const OutputKind* FindOutputOption(std::string_view option) {
    std::string spelled(option);
    // The table spells options with '-', so regions_csv becomes regions-csv before the comparison.
    std::replace(spelled.begin(), spelled.end(), '_', '-');
    for (const OutputKind& kind : OutputKinds())
        if (spelled == kind.option)
            return &kind;
    return nullptr;
}

}  // namespace sorvain
