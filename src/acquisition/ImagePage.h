#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "acquisition/AcquisitionState.h"
#include "acquisition/DisplayOptions.h"
#include "acquisition/ImageSink.h"
#include "acquisition/LocalTime.h"
#include "acquisition/MemoryImage.h"
#include "protocol/ExchangeState.h"
#include "protocol/InstrumentCommands.h"
#include "protocol/MessageSink.h"
#include "sensor/ParamPage.h"
#include "sensor/SensorState.h"

namespace sorvain {

inline constexpr const char* kNoChannelText = "All channels not selected";
inline constexpr const char* kPowerSavingText = "In power saving mode. Exit power saving first...";
inline constexpr const char* kKineticBusyText =
    "A kinetic capture is running. Stop it before starting another capture.";

// Everything the image page needs from its host besides the instrument.
struct ImagePageHost {
    ImageSink& display;
    KineticTimer& timer;
    std::function<LocalTime()> clock;
    std::function<int()> screenDpi;
    std::filesystem::path dataFolder;  // KineticData/ and LogData/ are made below it
};

// The image page: capture and frame assembly, the pixel text, the chip images, kinetic series,
// the frame log and image files.
class ImagePage {
  public:
    ImagePage(ExchangeState& exchange, SensorState& sensor, AcquisitionState& acquisition,
              InstrumentCommands& commands, ParamPage& params, MessageSink& messages,
              ImagePageHost host);

    // Actions of the page.
    void OnCapture();
    void OnChannelBox(int n, bool checked);
    void OnGainRadio(int32_t gain);
    void OnFrameSizeRadio(int32_t frameSize);
    void OnPipelineMode(bool on);
    void OnContrastReleased(int32_t position);
    void OnDisplayPropertiesOk(const DisplayOptions& options);
    void StartKineticCapture();
    void StopKineticCapture();
    void OnKineticTimer();
    void OnLogEnable(bool on);
    void ClearBuffer();
    void SaveImage(const std::filesystem::path& path);

    // Handler of every forwarded image row.
    void OnRowData();

    void CaptureFrames();
    int RequestChipFrame(int width);
    void WriteKineticAverage(int j);
    void RedrawImages();

    // Page members.
    int32_t m_nGain = 0;
    int32_t m_nFrameSize = 0;
    bool m_bPipeMode = false;
    int32_t m_nContrastPos = 0;
    DisplayOptions m_options;
    std::string m_strOutput;
    std::array<bool, 4> m_chanEnabled{true, true, true, true};

    const MemoryImage& Image() const { return m_image; }
    // Publishes the controls' state, for example after the configuration was loaded.
    void PublishControls();

  private:
    bool PassCaptureGuards();
    void CreateImage();
    void DrawSelectedChips();
    void Repaint();
    void FinishKinetic();
    void AppendOutput(std::string_view text);
    void ReportWriteFailure(DataFile& file);

    ExchangeState& m_exchange;
    SensorState& m_sensor;
    AcquisitionState& m_acq;
    InstrumentCommands& m_commands;
    ParamPage& m_params;
    MessageSink& m_messages;
    ImagePageHost m_host;
    MemoryImage m_image;
    std::string m_line;  // reused for every row so that a row allocates nothing
};

}  // namespace sorvain
