/*
 * Runs the command line front end in-process against the scripted hidapi and checks its exit
 * status, its printed text and the device paths it opened. Before each test the fixture clears the
 * fake's process-wide state and installs its three interfaces. A test may then edit that script,
 * calls Run with the arguments under test and reads the fake's record of calls afterwards.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "FakeHidapi.h"
#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "protocol/Transport.h"

namespace sorvain {
namespace {

using fakehid::Interface;

// sorvain-cli's own run over the fake hidapi: a keyboard and two instruments.
struct CliDeviceFixture : ::testing::Test {
    void SetUp() override {
        fakehid::Reset();
        fakehid::Edit([](fakehid::Script& s) {
            s.interfaces = {
                {"/dev/hidraw0", 0x046D, 0xC31C, L"", L"Keys Inc", L"Keyboard",
                 fakehid::OpenResult::Opens},
                {"/dev/hidraw2", kVendorId, kProductId, L"A100", L"Maker", L"Sensor",
                 fakehid::OpenResult::Opens},
                {"/dev/hidraw3", kVendorId, kProductId, L"B200", L"Maker", L"Sensor",
                 fakehid::OpenResult::Denied},
            };
        });
    }
    // Puts the fixed options in front, so the subcommand stays where the test put it. A parse
    // error fails the test and gives -1, which differs from the statuses 0, 1 and 3 expected here.
    int Run(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), {"--config", "/nonexistent/Config.json", "--timeout-ms", "0"});
        const cli::ParseResult parsed = cli::ParseOptions(args);
        EXPECT_TRUE(parsed.options) << parsed.error;
        if (!parsed.options)
            return -1;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = cli::Run(*parsed.options);
        // Both captures must end before returning: googletest allows one capture per stream at a
        // time, and a test may call Run several times.
        const std::string printed = ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        if (out)
            *out = printed;
        return status;
    }
};

TEST_F(CliDeviceFixture, ListPrintsEveryInstrumentWithoutStartingUp) {
    std::string out;
    EXPECT_EQ(Run({"list"}, &out), 0);
    const std::string denied = "cannot open: No permission to open the instrument at /dev/hidraw3";
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "/dev/hidraw2\tA100\tMaker\tSensor\tcan open\n");
    // The second instrument's text must start right after the first newline, so nothing may stand
    // between the two entries.
    EXPECT_EQ(out.find("/dev/hidraw3\tB200\tMaker\tSensor\t" + denied), out.find('\n') + 1);
    EXPECT_NE(out.find("70-sorvain.rules"), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
    EXPECT_TRUE(fakehid::Recorded().writes.empty());
}

TEST_F(CliDeviceFixture, DevicePicksAnInstrumentByPathOrSerial) {
    // Index 2 is B200, which SetUp denies; it has to open here for its cases to get as far as the
    // reads.
    fakehid::Edit([](fakehid::Script& s) { s.interfaces[2].open = fakehid::OpenResult::Opens; });
    struct Case {
        std::vector<std::string> device;
        std::vector<std::string> opened;
        int status;
    };
    // The instruments give no replies, so the start-up's reads time out: a failed start-up.
    const Case cases[] = {
        {{}, {"/dev/hidraw2"}, 3},
        {{"--device", "B200"}, {"/dev/hidraw3"}, 3},
        {{"--device", "/dev/hidraw3"}, {"/dev/hidraw3"}, 3},
        {{"--device", "C300"}, {}, 1},
    };
    for (const Case& c : cases) {
        fakehid::Edit([](fakehid::Script& s) { s.replies.clear(); });
        // The record grows across the cases, so only paths added after this point belong to this
        // one: the second case starts at index 1, after the first case's "/dev/hidraw2".
        const size_t before = fakehid::Recorded().opened.size();
        std::vector<std::string> args = c.device;
        args.push_back("info");
        EXPECT_EQ(Run(args), c.status) << (c.device.empty() ? "first" : c.device[1]);
        // Recorded returns a copy; begin() and end() must come from this one vector, not from two
        // calls.
        const auto opened = fakehid::Recorded().opened;
        EXPECT_EQ(std::vector<std::string>(opened.begin() + before, opened.end()), c.opened)
            << (c.device.empty() ? "first" : c.device[1]);
    }
}

}  // namespace
}  // namespace sorvain
