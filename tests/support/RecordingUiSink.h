/*
 * Stands in for the user interface and the kinetic timer, turning each call into plain fields that
 * a test reads afterwards. Status texts, messages and binning selections pile up in call order,
 * while the per-channel maps and the image fields keep only the latest value. Starting the timer
 * never leads to a tick, so a test has to drive the ticks itself.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/UiSink.h"
#include "support/RecordingMessageSink.h"

namespace sorvain::test {

// Records everything the session shows, for exact assertions.
struct RecordingUiSink : UiSink {
    std::vector<std::string> deviceStatuses;
    std::vector<MessageBox> messages;
    std::map<int, std::string> intTimeTexts;
    std::map<int, int> binningItems;
    std::vector<std::pair<int, int>> binningSelections;  // in order
    std::vector<std::string> temperatureTexts;
    std::string output;
    int clears = 0;
    int repaints = 0;
    MemoryImage lastImage;
    ImageSize lastArea;
    PictureContent lastContent;
    ImageControls controls;
    std::vector<std::string> calibrationStatuses;
    std::vector<std::string> firmwareTexts;

    void SetDeviceStatus(const std::string& text) override { deviceStatuses.push_back(text); }
    void ShowMessage(const MessageBox& box) override { messages.push_back(box); }
    void SetIntTimeText(int channel, const std::string& text) override {
        intTimeTexts[channel] = text;
    }
    void SelectBinningItem(int channel, int index) override {
        binningItems[channel] = index;
        // The map holds what a channel shows now, the list how it got there: channel 0 set to 2
        // and then 3 leaves 3 in the map but two entries here.
        binningSelections.emplace_back(channel, index);
    }
    void SetTemperatureText(const std::string& text) override { temperatureTexts.push_back(text); }
    void AppendOutput(std::string_view text) override { output += text; }
    void ClearOutput() override {
        output.clear();
        // Counted even when the output was already empty, so a test can tell a clear from no
        // output.
        ++clears;
    }
    void ShowImage(const MemoryImage& image, ImageSize area,
                   const PictureContent& content) override {
        lastImage = image;
        lastArea = area;
        lastContent = content;
        // The fields above are overwritten by each call, so only this count shows that earlier
        // pictures came.
        ++repaints;
    }
    void SetImageControls(const ImageControls& c) override { controls = c; }
    void SetCalibrationStatus(const std::string& text) override {
        calibrationStatuses.push_back(text);
    }
    void SetFirmwareText(const std::string& text) override { firmwareTexts.push_back(text); }

    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : messages)
            texts.push_back(m.text);
        return texts;
    }

    // Drops the lists that grow with every exchange, for long runs; the messages stay, so that
    // a run can still be checked for having shown none.
    void ForgetHistory() {
        // Cleared directly, not through ClearOutput(), so clears does not rise; the other
        // counters, the maps and the last image stay as well.
        output.clear();
        deviceStatuses.clear();
        calibrationStatuses.clear();
        temperatureTexts.clear();
        firmwareTexts.clear();
        binningSelections.clear();
    }
};

// A kinetic timer that only records what it was asked.
struct FakeTimer : KineticTimer {
    bool running = false;
    int periodMs = 0;
    int starts = 0;
    void StartKineticTimer(int ms) override {
        running = true;
        periodMs = ms;
        // Starting while already running counts again: 50 ms and then 20 ms gives two starts and a
        // period of 20.
        ++starts;
    }
    void StopKineticTimer() override { running = false; }
};

}  // namespace sorvain::test
