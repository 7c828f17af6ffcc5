#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Session.h"
#include "protocol/Catalogue.h"
#include "support/FakeTransport.h"
#include "support/Hex.h"
#include "support/RecordingUiSink.h"

namespace sorvain::test {

// A reply with the command and type of the frame it answers; the power query says "on".
inline Packet Echo(const Packet& frame) {
    Packet reply{};
    reply[2] = frame[1];
    reply[4] = frame[3];
    if (frame[1] == kCmdQuery && frame[3] == kTypePowerSaving)
        reply[5] = 1;
    return reply;
}

// A session over a fake instrument that answers every frame with its echo, in a temporary
// working folder of its own (Trim/, KineticData/, LogData/ and Config.json live there).
struct SessionFixture : ::testing::Test {
    std::filesystem::path dir;
    FakeTransport transport;
    RecordingUiSink ui;
    FakeTimer timer;
    LocalTime now{2026, 12, 15, 9, 5, 7};
    std::unique_ptr<Session> session;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("sorvain-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        transport.responder = [](const Packet& frame) { return std::vector<Packet>{Echo(frame)}; };
        MakeSession();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void MakeSession() {
        SessionOptions options;
        options.configPath = dir / "Config.json";
        options.workingDir = dir;
        options.clock = [this] { return now; };
        session = std::make_unique<Session>(transport, ui, timer, options);
    }
    void WriteFile(const std::filesystem::path& relative, const std::string& text) {
        std::filesystem::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative, std::ios::binary) << text;
    }
    // The frames written since the last call, each up to its second terminator.
    std::vector<std::string> TakeWritten() {
        std::vector<std::string> frames;
        for (const Packet& p : transport.written)
            frames.push_back(FrameHex(p));
        transport.written.clear();
        return frames;
    }
};

}  // namespace sorvain::test
