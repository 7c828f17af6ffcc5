/*
 * Finds an integration time for each wanted chip by repeated trial captures. After the request is
 * checked, each chip gets its own search; every round sends the next times of the unfinished
 * searches, captures once for all of them and feeds the measured peak, saturated share and dark
 * level back. The trial times overwrite those in the shared state, so once the rounds have begun
 * both ways out set a time again through the parameters page: the earlier one or the chosen one.
 */
#include <algorithm>
#include <cstdio>
#include <map>

#include "app/Session.h"

namespace sorvain {
namespace {

// Keeps the frames of one trial capture by chip.
class TrialFrames : public FrameListener {
  public:
    // Emptied at each capture, so a chip that delivers nothing this round shows no frame instead
    // of the one from the round before.
    void OnCaptureBegun(const CaptureBegun&) override { frames = {}; }
    void OnFrameFinished(const ChipFrameValue& frame) override {
        if (frame.chip >= 1 && frame.chip <= 4)
            frames[static_cast<size_t>(frame.chip - 1)] = frame;
    }
    std::array<std::optional<ChipFrameValue>, 4> frames;
};

// Short times get a second decimal, since one would lose too much of them: 0.25 gives "0.25 ms"
// and 42.5 gives "42.5 ms".
std::string Milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, ms < 1.0 ? "%.2f ms" : "%.1f ms", ms);
    return text;
}

// "Auto exposure: chip 1 10.0 ms -> 42.5 ms, peak 0.79 of full scale, 3 trials".
std::string ExposureLine(const ChipExposure& e, const ExposureLimits& limits) {
    char peak[48] = "no peak";
    if (e.peak)
        std::snprintf(peak, sizeof peak, "peak %.2f of full scale", *e.peak);
    std::string line = "Auto exposure: chip " + std::to_string(e.chip) + " " +
                       Milliseconds(e.fromMs) + " -> " + Milliseconds(e.ms) + ", " + peak + ", " +
                       std::to_string(e.trials) + (e.trials == 1 ? " trial" : " trials");
    if (const std::string note = ExposureEndText(e.end, limits); !note.empty())
        line += ", " + note;
    return line + "\r\n";
}

// Returns what is wrong with the limits, or an empty text when they can be used.
std::string LimitsProblem(const ExposureLimits& l) {
    // Written as a negated range so that NaN, for which each comparison is false, is refused too;
    // the limits below are tested the same way.
    if (!(l.target > 0.0 && l.target < 1.0))
        return "the target must be a fraction of full scale above 0 and below 1";
    if (!(l.minMs > 0.0 && l.minMs <= l.maxMs && l.maxMs <= 65000.0))
        return "the limits must lie above 0 ms and at most 65000 ms, the shortest first";
    if (l.maxTrials < 1 || l.maxTrials > 100)
        return "the trials must number from 1 to 100";
    return {};
}

}  // namespace

std::vector<ChipExposure> Session::AutoExpose(const AutoExposureRequest& request) {
    if (const std::string problem = LimitsProblem(request.limits); !problem.empty()) {
        m_ui.ShowMessage(MessageBox::Plain("Auto exposure: " + problem + "."));
        return {};
    }
    std::map<int, ExposureSearch> searches;
    for (int chip = 1; chip <= 4 && chip <= m_state.g_nChipsInstalled; ++chip) {
        const bool wanted =
            request.chips.empty() ||
            std::find(request.chips.begin(), request.chips.end(), chip) != request.chips.end();
        if (wanted && m_state.g_bChanSelected[static_cast<size_t>(chip - 1)] != 0)
            searches.emplace(chip, ExposureSearch(request.limits, m_state.g_fIntTime[chip - 1]));
    }
    // One named chip that cannot be used refuses the whole request: asking for 1 and 3 with 3
    // unticked changes neither. Numbers outside 1 to 4 end here as well, and a chip named twice
    // has just one search.
    for (int chip : request.chips) {
        if (!searches.contains(chip)) {
            m_ui.ShowMessage(MessageBox::Plain("Auto exposure: chip " + std::to_string(chip) +
                                               " is not installed and ticked."));
            return {};
        }
    }
    if (searches.empty()) {
        m_ui.ShowMessage(MessageBox::Plain(kNoChannelText));
        return {};
    }
    // Must be taken before the first round, which overwrites these times; it serves both the way
    // back and the "from" value of the report.
    const std::array<float, 4> before = m_state.g_fIntTime;
    TrialFrames trial;
    // A stop request left from earlier must not count against this search.
    m_image.ClearStopRequest();
    bool ended = false;
    auto searching = [&searches] {
        return std::any_of(searches.begin(), searches.end(),
                           [](const auto& s) { return !s.second.Done(); });
    };
    // One capture serves every chip, so the rounds number as many as the longest search needs:
    // with chips that need 2 and 5 trials, 5 captures are made.
    while (searching()) {
        for (const auto& [chip, search] : searches) {
            if (search.Done())
                continue;
            // The trial's time goes to the chip alone; the page shows the time only once chosen.
            m_state.g_fIntTime[chip - 1] = static_cast<float>(search.NextMs());
            // The chip is selected first because the command that sets the time does not name one.
            m_commands.SelectChip(chip - 1);
            m_commands.SetIntTime(m_state.g_fIntTime[chip - 1]);
        }
        if (!m_image.CaptureTrial(trial)) {
            ended = true;
            break;
        }
        for (auto& [chip, search] : searches) {
            if (search.Done())
                continue;
            const std::optional<ChipFrameValue>& frame = trial.frames[chip - 1];
            if (!frame) {
                // The search is told of the round even without a frame; skipping the call would
                // leave it unaware that its trial was made.
                search.AddTrial(std::nullopt, 0.0, 0.0);
                continue;
            }
            // The cast makes the division a fractional one: 50 saturated pixels of 1000 give 0.05.
            search.AddTrial(RobustPeak(*frame, m_regions.get()),
                            static_cast<double>(frame->saturated) / frame->Pixels(),
                            DarkEstimate(*frame));
        }
    }
    if (ended) {
        // Stopped, or refused (and reported): every chip keeps the time it had.
        for (const auto& [chip, search] : searches)
            m_params.OnSetIntTime(chip, before[chip - 1]);
        // Only a stop needs this text, as a refused capture has been reported already; the request
        // is cleared afterwards because this test reads it.
        if (m_image.StopRequested())
            m_ui.AppendOutput(kAutoExposureStoppedText);
        m_image.ClearStopRequest();
        return {};
    }
    std::vector<ChipExposure> chosen;
    for (const auto& [chip, search] : searches) {
        ChipExposure e;
        e.chip = chip;
        e.fromMs = before[chip - 1];
        // Rounded to float before it is reported, so the result names exactly the time that is set
        // below.
        e.ms = static_cast<float>(search.BestMs());
        e.peak = search.BestPeakFraction();
        e.trials = search.Trials();
        e.end = search.End();
        m_params.OnSetIntTime(chip, static_cast<float>(e.ms));
        m_ui.AppendOutput(ExposureLine(e, request.limits));
        chosen.push_back(e);
    }
    return chosen;
}

}  // namespace sorvain
