// Feeds an arbitrary reply stream to a whole Session through the scripted transport: start-up
// with the EEPROM load, settings, captures with the log, a short kinetic series, removal and
// arrival. The first byte picks the frame size, channels and pipeline mode; the rest are the
// replies, 64 bytes each. Traps when what the session shows breaks its own limits.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "app/Session.h"
#include "protocol/ScriptedTransport.h"

namespace {

using namespace sorvain;

// Stands in for the window: it draws nothing and traps as soon as the session hands it an empty
// message, a channel or binning index out of range, or a picture whose buffer does not match its
// size.
class CheckingSink : public UiSink {
  public:
    void SetDeviceStatus(const std::string&) override {}
    void ShowMessage(const MessageBox& box) override { Check(!box.text.empty()); }
    void SetIntTimeText(int channel, const std::string&) override {
        Check(channel >= 1 && channel <= 4);
    }
    void SelectBinningItem(int channel, int index) override {
        Check(channel >= 1 && channel <= 4 && index >= 0 && index <= 15);
    }
    void SetTemperatureText(const std::string&) override {}
    void AppendOutput(std::string_view) override {}
    void ClearOutput() override {}
    void ShowImage(const MemoryImage& image, ImageSize area, const PictureContent&) override {
        // A negative side counts as 0 before the product, since converted to size_t it would
        // become huge; a -1 by 5 image must therefore hold no pixels.
        Check(image.pixels.size() ==
              static_cast<size_t>(std::max(image.width, 0)) * std::max(image.height, 0));
        Check(area.width >= 0 && area.height >= 0);
    }
    void SetImageControls(const ImageControls&) override {}
    void SetCalibrationStatus(const std::string&) override {}
    void SetFirmwareText(const std::string&) override {}
};

// Only remembers whether the session wants ticks; the loop in the fuzzer's entry delivers them, so
// no run depends on real time.
class ManualTimer : public KineticTimer {
  public:
    void StartKineticTimer(int) override { running = true; }
    void StopKineticTimer() override { running = false; }
    bool running = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    std::vector<Packet> replies;
    // Replies start after the control byte. A short last one is padded with zeros, and an input of
    // one byte gives no replies at all.
    for (size_t at = 1; at < size; at += kReportSize) {
        Packet reply{};
        std::copy_n(data + at, std::min(size - at, reply.size()), reply.begin());
        replies.push_back(reply);
    }

    const std::filesystem::path& folder = FuzzFolder();
    // The folder lasts as long as the process, so files left by an earlier input are removed to
    // keep each run repeatable on its own.
    std::filesystem::remove_all(folder / "LogData");
    std::filesystem::remove_all(folder / "KineticData");
    ScriptedTransport transport(std::move(replies));
    CheckingSink sink;
    ManualTimer timer;
    SessionOptions options;
    options.configPath = folder / "Config.json";  // absent: the start-up message
    options.workingDir = folder;
    options.readTimeoutMs = 0;
    // A fixed time keeps the clock from making two runs of the same input differ.
    options.clock = [] { return LocalTime{2026, 12, 16, 7, 0, 0}; };
    Session session(transport, sink, timer, options);

    session.StartUp();
    ImagePage& image = session.Image();
    image.OnFrameSizeRadio(control & 1);
    // Bits 1 to 3 set channels 2 to 4, and a box that is not enabled is left alone. With control
    // 0xB5, channel 3 is switched on and 2 and 4 off.
    for (int n = 2; n <= 4; ++n)
        if (image.m_chanEnabled[n - 1])
            image.OnChannelBox(n, (control >> (n - 1)) & 1);
    image.OnPipelineMode((control & 0x10) != 0);
    session.OnSetIntTime(1, 2.5f);
    // The shift leaves 0..15, the range the sink checks. These bits overlap the pipeline bit and
    // the gain bit: 0xB5 gives item 11, pipeline mode on and gain 1.
    session.OnBinningSelected(2, control >> 4);
    image.OnGainRadio((control >> 5) & 1);
    session.OnSensorTemp();
    image.OnLogEnable(true);
    image.OnCapture();
    image.OnCapture();
    image.StartKineticCapture();
    // Ticks stop early once the session has stopped the timer itself.
    for (int tick = 0; tick < 3 && timer.running; ++tick)
        image.OnKineticTimer();
    image.StopKineticCapture();
    // Must hold whether the series ran out, was cut short here or never got going.
    Check(session.State().g_nKineticFrames == 0 && !timer.running);
    image.OnLogEnable(false);
    session.OnDeviceRemoval();
    session.OnDeviceArrival();
    image.OnCapture();
    return 0;
}
