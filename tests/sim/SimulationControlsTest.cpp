/*
 * Changes the simulated instrument under a running session, through the controls its transport
 * hands out: the plug, the faults and the number of chips. ControlledSim only collects arrival and
 * removal events in a list. A test can therefore check what was reported and then call Deliver,
 * which empties the list into the session; until then the session can learn of a change only from
 * an exchange that fails.
 */
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/ControlledSim.h"

namespace sorvain {
namespace {

using namespace std::chrono_literals;

using test::ControlledSim;

TEST(SimulationControls, UnplugAndPlugBackGoThroughArrivalAndRemoval) {
    ControlledSim sim;
    // The pointer is used from here on, so a null one must end the test.
    ASSERT_NE(sim.controls, nullptr);
    EXPECT_TRUE(sim.controls->Plugged());
    sim.controls->SetPlugged(false);
    // Setting the state it already has must not report a second removal.
    sim.controls->SetPlugged(false);
    EXPECT_EQ(sim.events, std::vector<DeviceEvent>{DeviceEvent::Removal});
    sim.Deliver();
    EXPECT_EQ(sim.ui.deviceStatuses.back(), "Device Not Detected");
    // Messages shown so far, so that only those of the next capture are compared.
    const size_t shown = sim.ui.MessageTexts().size();
    sim.session->Image().OnCapture();
    EXPECT_EQ(sim.MessagesSince(shown), std::vector<std::string>{"KDR70 Device Not Attached"});

    sim.controls->SetPlugged(true);
    EXPECT_EQ(sim.events, std::vector<DeviceEvent>{DeviceEvent::Arrival});
    sim.Deliver();
    EXPECT_EQ(sim.ui.deviceStatuses.back(), "KDR70 Device Detected");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the chip IDs open.
    EXPECT_EQ(sim.ui.calibrationStatuses.back().rfind("Device trim loaded: ", 0), 0u);
    sim.ui.output.clear();
    sim.session->Image().OnCapture();
    EXPECT_FALSE(sim.ui.output.empty());
    EXPECT_EQ(sim.ui.deviceStatuses.back(), "KDR70 Device Detected");
}

TEST(SimulationControls, UnplugAfterRepliesIsReportedOnceAndPlugsBackWorking) {
    ControlledSim sim;
    // Set after start-up, so the replies already read do not count towards the 5.
    sim.controls->SetFaults({.unplugAfterReports = 5});
    sim.session->Image().OnCapture();  // 12 rows: the sixth read finds the cable pulled
    EXPECT_EQ(sim.events, std::vector<DeviceEvent>{DeviceEvent::Removal});
    EXPECT_FALSE(sim.controls->Plugged());
    // The fault clears itself when it strikes. Otherwise the instrument would drop out again soon
    // after being plugged back in.
    EXPECT_EQ(sim.controls->Faults().unplugAfterReports, 0);
    sim.Deliver();
    sim.controls->SetPlugged(true);
    sim.Deliver();
    sim.ui.output.clear();
    // Three captures of 12 rows bring 36 replies, far more than the 5 that pulled the cable
    // before.
    for (int n = 0; n < 3; ++n)
        sim.session->Image().OnCapture();
    EXPECT_TRUE(sim.events.empty());
    EXPECT_EQ(sim.ui.deviceStatuses.back(), "KDR70 Device Detected");
}

TEST(SimulationControls, FaultsAndChipCountChangeWhileRunning) {
    const std::string f1 = "Error code 0xF1.  Sensor communication time out.";
    struct Case {
        const char* name;
        std::function<void(SimulationControls&)> change;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"nothing", [](SimulationControls&) {}, {}},
        {"error on chip 1",
         [](SimulationControls& c) { c.SetFaults({.errorF1ChipIndex = 0}); },
         {f1, "Incomplete frames, left out of every average: chip 1 (0 of 12 rows)",
          "Instrument lost (timed out) at chip 1; not taken: chip 2"}},
        {"one chip left, capture of chip 2",
         [](SimulationControls& c) {
             c.SetChips(0);  // clamped to one
             EXPECT_EQ(c.Chips(), 1);
         },
         {f1, "Incomplete frames, left out of every average: chip 2 (0 of 12 rows)",
          "Instrument lost (timed out) at chip 2"}},
    };
    for (const Case& c : cases) {
        ControlledSim sim;
        // With chips 1 and 2 both selected, an error on chip 1 also shows that chip 2 is then not
        // taken.
        sim.session->Image().OnChannelBox(2, true);
        const size_t shown = sim.ui.MessageTexts().size();
        c.change(*sim.controls);
        sim.session->Image().OnCapture();
        EXPECT_EQ(sim.MessagesSince(shown), c.messages) << c.name;
    }
}

TEST(SimulationControls, UnplugFromAnotherThreadEndsARunningExchange) {
    SimConfig config;
    config.realTime = true;
    ControlledSim sim(config);
    // With real-time replies this 20 second integration far outlasts the 5 second wait below, so
    // the capture can finish in time only because of the unplugging.
    sim.session->OnSetIntTime(1, 20000.0f);
    auto capture = std::async(std::launch::async, [&] { sim.session->Image().OnCapture(); });
    std::this_thread::sleep_for(100ms);
    sim.controls->SetPlugged(false);
    // Once the future is ready the capture thread is done with the session, and the sink can be
    // read here without a race.
    ASSERT_EQ(capture.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(sim.ui.deviceStatuses.back(), "Can't read from device");
    EXPECT_EQ(sim.events, std::vector<DeviceEvent>{DeviceEvent::Removal});
}

TEST(SimulationControls, NoReportsOnceTheWatchIsGone) {
    ControlledSim sim;
    // Destroying the watch ends the subscription, so the unplugging below must not reach the
    // callback.
    sim.watch.reset();
    sim.controls->SetPlugged(false);
    EXPECT_TRUE(sim.events.empty());
}

}  // namespace
}  // namespace sorvain
