// Turns a recorded run of the simulated instrument (sorvain-cli --simulate --record) into the
// replies it read, one line each, for sorvain-cli --replay: the program's own cost without the
// simulator's. The simulator answers every report at once and in order, so feeding it the
// same reports gives the same replies in the same order.
//
//   sim_replies CHIPS SEED < recorded.txt > replies.txt
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "protocol/ReplyScript.h"
#include "sim/SimulatedInstrument.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sim_replies CHIPS SEED < recorded.txt > replies.txt\n");
        return 2;
    }
    sorvain::SimConfig config;
    config.chips = std::atoi(argv[1]);
    config.seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const std::string text{std::istreambuf_iterator<char>(std::cin), {}};
    const sorvain::ReplyScript sent = sorvain::ParseReplyScript(text);
    if (!sent.error.empty()) {
        std::fprintf(stderr, "sim_replies: %s\n", sent.error.c_str());
        return 1;
    }
    sorvain::SimulatedInstrument sim(config);
    sim.Open(sorvain::SimulatedInstrument::kPath);
    std::array<uint8_t, sorvain::kReportSize> report{};
    for (const sorvain::Packet& packet : sent.replies) {
        report[0] = 0;
        std::copy(packet.begin(), packet.end(), report.begin() + 1);
        sim.Write(report);
        while (sim.Read(report, 0) == sorvain::ReadOutcome::Completed) {
            std::cout << sorvain::FormatReportLine(std::span(report).subspan(1)) << '\n';
        }
    }
    return std::cout.good() ? 0 : 1;
}
