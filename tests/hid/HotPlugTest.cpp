/*
 * Checks the two ways of noticing that a device came or went: sorting udev events, and comparing
 * successive lists of nodes. The poller gets its clock, its list and its event handler as
 * callbacks, so a test moves time and plugs devices by changing fixture members and then calls
 * Poll, without waiting.
 */
#include <gtest/gtest.h>

#include "protocol/hid/HotPlugRules.h"

namespace sorvain {
namespace {

using namespace std::chrono_literals;

// One plug raises events in several subsystems, and only one of them may count, or a single plug
// would be reported several times. Add and remove count for a hidraw event with a node; bind,
// unbind, change, an empty action or an empty node give nothing.
TEST(HotPlugRules, OnlyAHidrawNodeComingOrGoingCounts) {
    struct Case {
        UdevEventProperties event;
        // No value means that the event is ignored.
        std::optional<DeviceEvent> expected;
    };
    // The events of one plug and one unplug of a USB HID device, as udev sends them.
    const Case cases[] = {
        {{"add", "usb", "/dev/bus/usb/001/007"}, std::nullopt},
        {{"add", "usb", ""}, std::nullopt},  // the interface of the USB device
        {{"add", "hid", ""}, std::nullopt},
        {{"add", "input", ""}, std::nullopt},
        {{"add", "input", "/dev/input/event7"}, std::nullopt},
        {{"add", "hidraw", "/dev/hidraw3"}, DeviceEvent::Arrival},
        {{"bind", "hid", ""}, std::nullopt},
        {{"bind", "usb", ""}, std::nullopt},
        {{"change", "hidraw", "/dev/hidraw3"}, std::nullopt},
        {{"remove", "hidraw", "/dev/hidraw3"}, DeviceEvent::Removal},
        {{"remove", "input", "/dev/input/event7"}, std::nullopt},
        {{"unbind", "hid", ""}, std::nullopt},
        {{"remove", "usb", "/dev/bus/usb/001/007"}, std::nullopt},
        {{"", "hidraw", "/dev/hidraw3"}, std::nullopt},
        {{"add", "hidraw", ""}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyUdevEvent(c.event), c.expected)
            << c.event.action << " " << c.event.subsystem << " " << c.event.devnode;
}

// The fallback poller with a clock and a list of nodes that the test moves.
struct PollerFixture : ::testing::Test {
    std::chrono::steady_clock::time_point now{};
    std::set<std::string> nodes{"hidraw0", "hidraw1"};
    int enumerations = 0;
    std::vector<DeviceEvent> events;
    // Must stay the last member: its constructor already takes the first list, and so uses nodes
    // and enumerations, which have to be initialised before it.
    EnumerationPoller poller{[this] {
                                 ++enumerations;
                                 return nodes;
                             },
                             [this] { return now; }, 2000ms,
                             [this](DeviceEvent e) { events.push_back(e); }};
};

TEST_F(PollerFixture, LooksOnlyOnceAPeriodHasPassed) {
    ASSERT_EQ(enumerations, 1);  // what is there at the start is no arrival
    nodes.insert("hidraw2");
    now += 1999ms;
    poller.Poll();
    EXPECT_EQ(enumerations, 1);
    EXPECT_TRUE(events.empty());
    // The limit itself is enough: 1999 + 1 = 2000 ms.
    now += 1ms;
    poller.Poll();
    EXPECT_EQ(enumerations, 2);
    EXPECT_EQ(events, std::vector<DeviceEvent>{DeviceEvent::Arrival});
    // The clock stands at 3000 ms and the last look was at 2000 ms, so the next one is due at 4000
    // ms.
    now += 1000ms;
    poller.Poll();
    EXPECT_EQ(enumerations, 2) << "the period counts from the last look";
}

TEST_F(PollerFixture, ReportsRemovalArrivalBothOrNothing) {
    struct Step {
        std::set<std::string> nodes;
        std::vector<DeviceEvent> events;
    };
    // Each step is compared with the nodes of the step before, so their order matters. Going from
    // hidraw4 to hidraw5 gives a removal first and then an arrival. The last step loses two nodes,
    // yet reports one removal: events tell of a kind of change, not of each node.
    const Step steps[] = {
        {{"hidraw0", "hidraw1"}, {}},
        {{"hidraw0"}, {DeviceEvent::Removal}},
        {{"hidraw0", "hidraw4"}, {DeviceEvent::Arrival}},
        // Unplugged and another plugged in between two looks.
        {{"hidraw0", "hidraw5"}, {DeviceEvent::Removal, DeviceEvent::Arrival}},
        {{}, {DeviceEvent::Removal}},
    };
    for (const Step& step : steps) {
        nodes = step.nodes;
        events.clear();
        // A full period each time, or Poll would not look at the new list.
        now += 2000ms;
        poller.Poll();
        EXPECT_EQ(events, step.events) << step.nodes.size() << " nodes";
    }
}

}  // namespace
}  // namespace sorvain
