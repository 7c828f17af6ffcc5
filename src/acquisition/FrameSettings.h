#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace sorvain {

// When something happened: the local wall clock for people, a monotonic clock for intervals.
struct EventTime {
    std::chrono::system_clock::time_point wall;
    std::chrono::steady_clock::time_point monotonic;
};

// The settings a frame was taken with, read when its first row arrived.
struct FrameSettings {
    int chipsInstalled = 1;
    std::array<float, 4> intTime{};  // ms, per channel
    int32_t lowGain = 1;
    int32_t frameSizeRadio = 0;
    std::array<int32_t, 4> binning{};
    std::array<bool, 4> channels{};  // ticked channel boxes
    float temperature = 0.0f;        // the last sensor temperature, degrees Celsius
    int32_t seriesFrame = 0;         // captures so far in the running series; 0 outside a series
    bool seriesRunning = false;
    bool remap = false;
};

}  // namespace sorvain
