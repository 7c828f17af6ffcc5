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
    m_regions = std::make_shared<const RegionSet>(std::move(*read.set));
    return true;
}

bool Session::SaveRegions(const std::filesystem::path& path) {
    RegionSet set = m_regions ? *m_regions : RegionSet{};
    const std::string error = SaveRegionsFile(set, path);
    if (!error.empty()) {
        m_ui.ShowMessage(MessageBox::Plain(error));
        return false;
    }
    set.file = path;
    m_regions = std::make_shared<const RegionSet>(std::move(set));
    return true;
}

bool Session::SetRegions(RegionSet set) {
    if (const std::string problem = RegionSetProblem(set); !problem.empty()) {
        m_ui.ShowMessage(
            MessageBox::Plain("These regions cannot be used: " + problem + "." + kRegionsKept));
        return false;
    }
    m_regions = std::make_shared<const RegionSet>(std::move(set));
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
    m_regions = std::make_shared<const RegionSet>(std::move(set));
    return true;
}

}  // namespace sorvain
