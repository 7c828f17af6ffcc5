/*
 * Changes the session's regions, backgrounds and fit options, and runs the region fits. A request
 * for new regions loads, receives or builds a complete set apart from the one in use, and
 * PutRegionsInUse then swaps it in and decides whether the statistics must be told. When a step
 * fails, the user gets a message, the call returns false and the set in use has not been touched.
 */
#include <chrono>

#include "acquisition/BackgroundSources.h"
#include "acquisition/RegionsFile.h"
#include "app/Session.h"
#include "output/RunInfo.h"

namespace sorvain {

namespace {

constexpr const char* kRegionsKept = " The regions in use are kept.";

}  // namespace

bool Session::LoadRegions(const std::filesystem::path& path) {
    RegionsRead read = LoadRegionsFile(path);
    if (!read.set) {
        m_ui.ShowMessage(MessageBox::Plain(read.error + kRegionsKept));
        return false;
    }
    PutRegionsInUse(std::move(*read.set));
    return true;
}

bool Session::SaveRegions(const std::filesystem::path& path) {
    RegionSet set = m_regions ? *m_regions : RegionSet{};
    const std::string error = SaveRegionsFile(set, path);
    if (!error.empty()) {
        m_ui.ShowMessage(MessageBox::Plain(error));
        return false;
    }
    // The file is recorded only after the write succeeded. With regions already in use nothing
    // else differs, so PutRegionsInUse leaves the statistics running; with none, a default set is
    // saved and comes into use.
    set.file = path;
    PutRegionsInUse(std::move(set));
    return true;
}

bool Session::SetRegions(RegionSet set) {
    if (const std::string problem = RegionSetProblem(set); !problem.empty()) {
        m_ui.ShowMessage(
            MessageBox::Plain("These regions cannot be used: " + problem + "." + kRegionsKept));
        return false;
    }
    PutRegionsInUse(std::move(set));
    return true;
}

bool Session::AddRegionGrid(const RegionGrid& grid) {
    RegionSet set = m_regions ? *m_regions : RegionSet{};
    // Only a new set takes its frame size from the current setting. An existing set keeps its own,
    // and the grid is laid in that size.
    if (!m_regions)
        set.frameSize = FrameWidthFor(m_state.g_nFrameSize);
    std::string problem;
    std::vector<Region> regions = LayRegionGrid(grid, set.frameSize, problem);
    for (Region& region : regions)
        set.regions.push_back(std::move(region));
    // A problem found while laying the grid is reported first. Otherwise the old and new regions
    // are checked together as one set. The regions already appended went into a local copy, so a
    // refusal discards them.
    if (problem.empty())
        problem = RegionSetProblem(set);
    if (!problem.empty()) {
        m_ui.ShowMessage(
            MessageBox::Plain("This grid cannot be laid: " + problem + "." + kRegionsKept));
        return false;
    }
    PutRegionsInUse(std::move(set));
    return true;
}

bool Session::SetBackground(BackgroundFrom from) {
    RegionSet set = m_regions ? *m_regions : RegionSet{};
    const std::string time = IsoTime(std::chrono::system_clock::now());
    bool taken = false;
    for (int chip = 1; chip <= 4; ++chip) {
        auto bg = from == BackgroundFrom::LastFrame
                      ? LastFrameBackground(m_image.Shown(), chip, time)
                      : SeriesAverageBackground(m_image.Shown(), chip, time);
        // A chip that yields nothing keeps the background it had, and one chip that yields
        // something is enough for success. Chips count from 1 and slots from 0, so chip 4 fills
        // slot 3.
        if (bg) {
            set.backgrounds[static_cast<size_t>(chip - 1)] = std::move(bg);
            taken = true;
        }
    }
    if (!taken) {
        m_ui.ShowMessage(MessageBox::Plain(from == BackgroundFrom::LastFrame
                                               ? "No chip has a complete frame to take a "
                                                 "background from."
                                               : "No series has finished with a complete frame "
                                                 "to take a background from."));
        return false;
    }
    PutRegionsInUse(std::move(set));
    return true;
}

void Session::PutRegionsInUse(RegionSet set) {
    // Where only the file it is kept in changed, what is measured goes on unchanged.
    RegionSet before = m_regions ? *m_regions : RegionSet{};
    before.file = set.file;
    // The test of m_regions matters for the first set: "before" is then a default set, which could
    // equal an empty new one, and the statistics would never receive it.
    const bool measuredAlike = m_regions && before == set;
    m_regions = std::make_shared<const RegionSet>(std::move(set));
    if (!measuredAlike)
        m_regionStatistics.Use(m_regions);
}

bool Session::SetFitOptions(const FitOptions& options) {
    if (const std::string problem = FitOptionsProblem(options); !problem.empty()) {
        m_ui.ShowMessage(MessageBox::Plain("These fit options cannot be used: " + problem +
                                           ". The fit options in use are kept."));
        return false;
    }
    m_fitOptions = options;
    return true;
}

std::vector<RegionFit> Session::FitRegions() const {
    const auto statistics = m_regionStatistics.Current();
    if (!statistics || !statistics->Origin())
        return {};
    // The qualified name reaches the free function; plain FitRegions would find this member
    // instead.
    return sorvain::FitRegions(*statistics, *statistics->Origin(), m_fitOptions);
}

}  // namespace sorvain
