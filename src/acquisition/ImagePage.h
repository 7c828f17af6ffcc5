#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "acquisition/AcquisitionState.h"
#include "acquisition/FrameAssembler.h"
#include "acquisition/FrameHub.h"
#include "acquisition/FrameText.h"
#include "acquisition/ImageSink.h"
#include "acquisition/LocalTime.h"
#include "acquisition/MemoryImage.h"
#include "acquisition/OutputText.h"
#include "acquisition/Picture.h"
#include "acquisition/ShownFrames.h"
#include "acquisition/TextFileOutput.h"
#include "protocol/ExchangeState.h"
#include "protocol/InstrumentCommands.h"
#include "protocol/MessageSink.h"
#include "sensor/DisplayOptions.h"
#include "sensor/ParamPage.h"
#include "sensor/SensorState.h"

namespace sorvain {

inline constexpr const char* kNoChannelText = "All channels not selected";
inline constexpr const char* kPowerSavingText = "In power saving mode. Exit power saving first...";
inline constexpr const char* kKineticBusyText =
    "A kinetic capture is running. Stop it before starting another capture.";
inline constexpr const char* kCancelledText = "Capture cancelled\r\n";
// What RequestChipFrame did.
inline constexpr int kChipAsked = 0;
inline constexpr int kAllChipsAsked = 1;
inline constexpr int kChipStopped = 2;

// Where a series writes its series file: KineticData/KineticFrameData_<time>.txt below the data
// folder, the file named, or none at all.
struct SeriesFilePlace {
    bool write = true;
    std::filesystem::path path;  // empty: the name by the time the series starts
};

// Everything the image page needs from its host besides the instrument.
struct ImagePageHost {
    ImageSink& display;
    KineticTimer& timer;
    std::function<LocalTime()> clock;
    std::function<int()> screenDpi;
    std::filesystem::path dataFolder;  // KineticData/ and LogData/ are made below it
};

// The image page: capture, kinetic series, the frame log and image files. Rows become frames in
// the frame assembly, which tells the session's frame hub; the output text, the series file and
// the frame log hear the instrument there, what the picture shows and the picture every source.
class ImagePage {
  public:
    // The frames it assembles go to hub, where the page's own outputs listen as well.
    ImagePage(ExchangeState& exchange, SensorState& sensor, AcquisitionState& acquisition,
              InstrumentCommands& commands, ParamPage& params, MessageSink& messages,
              ImagePageHost host, FrameHub& hub);

    // Actions of the page.
    void OnCapture();
    void OnChannelBox(int n, bool checked);
    void OnGainRadio(int32_t gain);
    void OnFrameSizeRadio(int32_t frameSize);
    void OnPipelineMode(bool on);
    void OnContrastReleased(int32_t position);
    void OnDisplayPropertiesOk(const DisplayOptions& options);
    // The series file of the series that start from now on.
    void SetSeriesFilePlace(SeriesFilePlace place) { m_seriesPlace = std::move(place); }
    void StartKineticCapture();
    void StopKineticCapture();
    void OnKineticTimer();
    // The instrument went away: a running series ends with the frames it gave, said once.
    void OnInstrumentGone();
    void OnLogEnable(bool on);
    void ClearBuffer();
    // Saves the picture as BMP, JPEG, GIF or PNG by the file's extension.
    bool SaveImage(const std::filesystem::path& path) { return m_picture.Save(path); }
    // Safe from any thread: the running capture asks no further chip and a series takes no
    // further frame until a stop, a cancel or a new capture clears the request.
    void RequestStop() { m_stopRequested = true; }
    // Ends a running series as a stop does and says in the output text that the capture was
    // cancelled.
    void CancelCapture();

    // Every forwarded image row.
    void OnRowReply(const RowReply& reply) { m_assembler.OnRowReply(reply); }
    // What the picture shows, for whatever must agree with it.
    const ShownFrames& Shown() const { return m_shown; }

    void CaptureFrames();
    // One capture of the ticked chips whose frames go to trial alone: no output, file, picture
    // or plot hears them, and the frame store is left as it was. False when refused (reported)
    // or when a stop was asked for.
    bool CaptureTrial(FrameListener& trial);
    bool StopRequested() const { return m_stopRequested; }
    void ClearStopRequest() { m_stopRequested = false; }
    // A capture cut short by the instrument's loss says where, and which chips it did not take.
    void ReportInstrumentLost(bool inSeries);
    int RequestChipFrame(int width);

    // Whether each channel box can be clicked, from the chip count.
    std::array<bool, 4> m_chanEnabled{true, true, true, true};

    const MemoryImage& Image() const { return m_picture.Image(); }
    bool PictureExists() const { return m_picture.Exists(); }
    bool PictureReady() const { return m_picture.Ready(); }
    // Publishes the controls' state, for example after the configuration was loaded.
    void PublishControls();

  private:
    bool PassCaptureGuards();
    bool OpenSeriesFile();
    void FinishKinetic();

    ExchangeState& m_exchange;
    SensorState& m_sensor;
    AcquisitionState& m_acq;
    InstrumentCommands& m_commands;
    ParamPage& m_params;
    MessageSink& m_messages;
    ImagePageHost m_host;
    FrameAssembler m_assembler;
    FrameText m_text;
    OutputText m_output;
    SeriesFile m_seriesFile;
    SeriesFilePlace m_seriesPlace;
    TextFileOutput m_log;
    ShownFrames m_shown;
    Picture m_picture;
    std::atomic<bool> m_stopRequested{false};
};

}  // namespace sorvain
