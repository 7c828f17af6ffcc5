/*
 * Runs the session's auto exposure on a simulated instrument and judges the chosen times by the
 * simulator's noise-free scene, not by another noisy reading. The fixture ticks all four channels
 * and can compute the exact time for a target from the model's linear response. The tests cover
 * reaching the target, stopping at a time limit, metering by regions and refused requests.
 * Computing a scene peak sets the chip's integration time in the session, so chosen times have to
 * be in place again before a final capture.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "acquisition/ChipImage.h"
#include "support/ControlledSim.h"
#include "support/TempFolder.h"

namespace sorvain {
namespace {

// Every frame a listener hears.
struct Heard : FrameListener {
    void OnFrameFinished(const ChipFrameValue& frame) override { frames.push_back(frame); }
    std::vector<ChipFrameValue> frames;
};

struct AutoExposureSim : ::testing::Test {
    AutoExposureSim() {
        for (int n = 1; n <= 4; ++n)
            session->SetChannel(n, true);
    }
    // The 99.5th percentile of the chip's noise-free scene at ms, from the simulator's model.
    double ScenePeak(int chip, double ms) {
        // The model takes its time from the instrument, which gets it from the session, so this
        // call changes the session's setting for the chip.
        session->OnSetIntTime(chip, static_cast<float>(ms));
        const int width = FrameWidthFor(session->CurrentSettings().g_nFrameSize);
        std::vector<double> v;
        for (int r = 0; r < width; ++r)
            for (int c = 0; c < width; ++c)
                v.push_back(sim.instrument.SceneValue(chip - 1, r, c, width));
        std::sort(v.begin(), v.end());
        // Interpolates between the two nearest sorted values. A 12 x 12 frame has 144, so pos is
        // 0.995 * 143 = 142.285: 28.5 percent of the way from v[142] to v[143]. The `std::min`
        // keeps the upper index inside the vector.
        const double pos = 0.995 * (v.size() - 1);
        const auto lo = static_cast<size_t>(pos);
        return v[lo] + (pos - lo) * (v[std::min(lo + 1, v.size() - 1)] - v[lo]);
    }
    // The time whose peak is at target, from two points of the model's linear response.
    double ExactMs(int chip, double target, double near) {
        // The peak at `near` is computed last, which leaves the session at that time.
        const double a = ScenePeak(chip, near / 2), b = ScenePeak(chip, near);
        const double rate = (b - a) / (near / 2);
        // Two points allow for a response that does not start at zero. With near 100 and peaks of
        // 1000 and 1900 counts, the rate is 18 counts per ms, and a goal of 2080 counts gives 110
        // ms.
        return near + (target * kFullScaleCounts - b) / rate;
    }

    // Declared before the simulator, which takes its path; members are destroyed in reverse, so
    // the folder outlasts the session that writes into it.
    test::TempFolder temp;
    test::ControlledSim sim{SimConfig{}, temp.path()};
    std::unique_ptr<Session>& session = sim.session;
};

struct AutoExposure : AutoExposureSim, ::testing::WithParamInterface<std::tuple<float, int>> {};

TEST_P(AutoExposure, EachChipLandsNearTheTimeThatPutsItsPeakAtTheTarget) {
    const auto [start, frameSize] = GetParam();
    session->SetFrameSize(frameSize);
    for (int n = 1; n <= 4; ++n)
        session->OnSetIntTime(n, start);
    // Data files are switched on so that their absence after the trials means something.
    session->SetDataFiles(true);
    Heard heard;
    session->AddFrameListener(heard);
    // Cleared last, so the output can be compared whole with the lines built from the results.
    sim.ui.output.clear();

    // The empty request covers the four ticked chips with the default limits, whose target is 0.8
    // of full scale.
    const std::vector<ChipExposure> chosen = session->AutoExpose({});
    // Trial frames reach no listener, file or output text row.
    EXPECT_TRUE(heard.frames.empty());
    const std::filesystem::path dataFiles = temp.path() / "DataFiles";
    EXPECT_TRUE(!std::filesystem::exists(dataFiles) || std::filesystem::is_empty(dataFiles));
    ASSERT_EQ(chosen.size(), 4u);
    std::string lines;
    for (const ChipExposure& e : chosen) {
        SCOPED_TRACE(e.chip);
        EXPECT_EQ(e.end, ExposureEnd::Reached);
        EXPECT_LE(e.trials, 6);
        EXPECT_FLOAT_EQ(e.fromMs, start);
        EXPECT_FLOAT_EQ(session->CurrentSettings().g_fIntTime[e.chip - 1], e.ms);
        ASSERT_TRUE(e.peak);
        EXPECT_NEAR(*e.peak, 0.8, 0.02);
        char line[128];
        // Built from the returned values, so the text and the result cannot disagree; one trial
        // takes no plural s.
        std::snprintf(line, sizeof line,
                      "Auto exposure: chip %d %.1f ms -> %.1f ms, peak %.2f of full scale, %d "
                      "trial%s\r\n",
                      e.chip, e.fromMs, e.ms, *e.peak, e.trials, e.trials == 1 ? "" : "s");
        lines += line;
    }
    EXPECT_EQ(sim.ui.output, lines);

    for (const ChipExposure& e : chosen) {
        const double exact = ExactMs(e.chip, 0.8, e.ms);
        // Allows 5 percent on the time, since the search works on noisy trial frames while the
        // exact time comes from the model.
        EXPECT_NEAR(e.ms, exact, 0.05 * exact) << "chip " << e.chip;
        session->OnSetIntTime(e.chip, static_cast<float>(e.ms));
    }
    // The final frames: every chip unsaturated.
    session->Capture();
    ASSERT_EQ(heard.frames.size(), 4u);
    for (const ChipFrameValue& frame : heard.frames) {
        EXPECT_TRUE(frame.complete);
        EXPECT_EQ(frame.saturated, 0) << "chip " << frame.chip;
    }
    session->RemoveFrameListener(heard);
}

// Three start times with both frame sizes make six runs.
INSTANTIATE_TEST_SUITE_P(FromShortMiddleAndLongest, AutoExposure,
                         ::testing::Combine(::testing::Values(1.0f, 1000.0f, 65000.0f),
                                            ::testing::Values(0, 1)));

TEST_F(AutoExposureSim, AChipThatCannotReachTheTargetKeepsTheBestTimeAndSaysSo) {
    struct Case {
        float start;
        double minMs, maxMs;
        ExposureEnd end;
        float kept;
        const char* note;
    };
    // In the first case the start is already the upper limit, so the chip stays at 1 ms. In the
    // second the search goes down from 1000 ms and ends at the lower limit, 20 ms.
    for (const Case& c :
         {Case{1.0f, 0.1, 1.0, ExposureEnd::TooDark, 1.0f, "too dark at 1 ms"},
          Case{1000.0f, 20.0, 65000.0, ExposureEnd::Saturated, 20.0f, "too bright at 20 ms"}}) {
        SCOPED_TRACE(c.note);
        session->OnSetIntTime(2, c.start);
        sim.ui.output.clear();
        AutoExposureRequest request;
        request.limits.minMs = c.minMs;
        request.limits.maxMs = c.maxMs;
        request.chips = {2};
        const std::vector<ChipExposure> chosen = session->AutoExpose(request);
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].end, c.end);
        EXPECT_LE(chosen[0].trials, 6);
        EXPECT_FLOAT_EQ(session->CurrentSettings().g_fIntTime[1], c.kept);
        // Looks for the ending alone, because the peak and the trial count in front of it depend
        // on the frames taken.
        EXPECT_NE(sim.ui.output.find(std::string(", target not reached: ") + c.note + "\r\n"),
                  std::string::npos)
            << sim.ui.output;
    }
}

// With regions on a chip, its peak is its brightest region's mean.
TEST_F(AutoExposureSim, WithRegionsTheBrightestRegionsMeanReachesTheTarget) {
    RegionSet set;
    set.frameSize = 12;
    const RegionRect spot{2, 2, 3, 3};  // around chip 1's spot
    const RegionRect edge{9, 9, 2, 2};  // far from it, darker
    // The darker region is listed first, so metering by the first region instead of the brightest
    // would miss the target.
    set.regions = {{"edge", 1, edge, RectPixels(edge)}, {"spot", 1, spot, RectPixels(spot)}};
    ASSERT_TRUE(session->SetRegions(set));
    AutoExposureRequest request;
    request.limits.target = 0.5;
    request.chips = {1};
    const std::vector<ChipExposure> chosen = session->AutoExpose(request);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].end, ExposureEnd::Reached);
    // The region's noise-free mean at the time chosen, from the simulator's model.
    session->OnSetIntTime(1, static_cast<float>(chosen[0].ms));
    double sum = 0.0;
    for (const RegionPixel& p : RectPixels(spot))
        sum += sim.instrument.SceneValue(0, p.row, p.col, 12);
    // The spot has 3 x 3 = 9 pixels; the tolerance is again 5 percent of the target.
    EXPECT_NEAR(sum / 9 / kFullScaleCounts, 0.5, 0.025);
}

TEST_F(AutoExposureSim, RefusedWithoutATickedChipOrWithATargetOutOfRange) {
    const size_t before = sim.ui.MessageTexts().size();
    AutoExposureRequest wrong;
    wrong.limits.target = 1.5;
    // The channels are still ticked here, so the target is the one thing wrong. The second request
    // has a valid target and no ticked channel, which gives each refusal its own message.
    EXPECT_TRUE(session->AutoExpose(wrong).empty());
    for (int n = 1; n <= 4; ++n)
        session->SetChannel(n, false);
    EXPECT_TRUE(session->AutoExpose({}).empty());
    EXPECT_EQ(sim.MessagesSince(before),
              (std::vector<std::string>{"Auto exposure: the target must be a fraction of full "
                                        "scale above 0 and below 1.",
                                        kNoChannelText}));
}

}  // namespace
}  // namespace sorvain
