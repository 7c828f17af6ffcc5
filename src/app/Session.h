#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "acquisition/AutoExposure.h"
#include "acquisition/BackgroundSources.h"
#include "acquisition/FrameHub.h"
#include "acquisition/ImagePage.h"
#include "acquisition/Region.h"
#include "acquisition/RegionFits.h"
#include "acquisition/RegionGrid.h"
#include "acquisition/RegionStatistics.h"
#include "app/OutputTee.h"
#include "app/SessionSnapshot.h"
#include "app/SharedState.h"
#include "app/UiSink.h"
#include "calibration/TrimStore.h"
#include "output/DataFilesRecorder.h"
#include "output/OutputSet.h"
#include "output/RunFile.h"
#include "output/RunInfo.h"
#include "protocol/CommandExchange.h"
#include "protocol/DeviceLink.h"
#include "protocol/InstrumentCommands.h"
#include "protocol/ReplyDecoder.h"
#include "protocol/Transport.h"
#include "sensor/ParamPage.h"
#include "sensor/Settings.h"

namespace sorvain {

struct SessionOptions {
    std::filesystem::path configPath;     // Config.json to load and save; empty: none is read
    std::filesystem::path ignoredConfig;  // a Config.json passed over, named once at start-up
    std::filesystem::path workingDir;     // Trim/trim.dat, KineticData/ and LogData/ below it
    int readTimeoutMs = kDefaultReadTimeoutMs;
    std::string device;  // path or serial number of the instrument to open; empty: the first
    std::function<LocalTime()> clock;  // local time for stamps; the system's when empty
    std::function<int()> screenDpi;    // 96 when empty
};

// Failures counted since the session began.
struct RunHealth {
    int32_t linkFailures = 0;      // reads and writes that failed or timed out
    int32_t errorReplies = 0;      // the instrument answered with an error code
    int32_t incompleteFrames = 0;  // frames that fell short
    int32_t writeFailures = 0;     // output files not written whole
    friend bool operator==(const RunHealth&, const RunHealth&) = default;
};

inline constexpr const char* kAutoExposureStoppedText =
    "Auto exposure stopped: the integration times are as they were\r\n";

// What auto-exposure is asked for: the limits, and the chips (1..4; empty: every ticked one).
struct AutoExposureRequest {
    ExposureLimits limits;
    std::vector<int> chips;
};

// What auto-exposure chose for one chip.
struct ChipExposure {
    int chip = 1;
    double fromMs = 0.0;         // the time before
    double ms = 0.0;             // the time set
    std::optional<double> peak;  // its peak as a fraction of full scale
    int trials = 0;
    ExposureEnd end = ExposureEnd::Reached;
};

// Where the calibration now in use came from.
enum class TrimSource { None, File, Eeprom };

// "file", "eeprom" or "none", as the command line, the data files and Python name it.
const char* TrimSourceName(TrimSource source);

// One instrument session: owns the link, the calibration, the two pages and the shared state, and
// offers every user action. Each call runs to completion on the calling thread.
class Session {
  public:
    Session(Transport& transport, UiSink& ui, KineticTimer& timer, SessionOptions options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Device sequences.
    void StartUp();
    void OnDeviceArrival();
    void OnDeviceRemoval();
    void OnOpenDevice();
    // Opens the instrument with this path or serial number from now on (empty: the first one)
    // and brings it up as a newly plugged one.
    void ChooseInstrument(const std::string& pathOrSerial);
    const std::string& ChosenInstrument() const { return m_link.ChosenDevice(); }
    std::vector<HidInterfaceInfo> AttachedInstruments() { return m_link.AttachedInstruments(); }

    // Configuration.
    void LoadConfig();
    // True when the file was written; a failure is reported with its reason.
    bool SaveConfig();
    // The same, to another file; the session's own Config.json stays as it was.
    bool SaveConfigAs(const std::filesystem::path& path);
    const std::filesystem::path& ConfigPath() const { return m_options.configPath; }
    // The folder KineticData/, LogData/, DataFiles/ and Runs/ are made below.
    const std::filesystem::path& WorkingDir() const { return m_options.workingDir; }

    // Parameters page.
    void OnSetIntTime(int channel, std::optional<float> accepted) {
        m_params.OnSetIntTime(channel, accepted);
    }
    void OnBinningSelected(int channel, int32_t value) {
        m_params.OnBinningSelected(channel, value);
    }
    bool CanOpenChannelMap() { return m_params.CanOpenChannelMap(); }
    void OnChannelMapClosed(std::optional<ChannelMap> accepted) {
        m_params.OnChannelMapClosed(accepted);
    }
    // "Channel map setup" closed with OK on the given rows (numbered from 1 as the dialog shows
    // them; empty keeps the current rows) and switch (empty keeps it). A map the dialog would
    // refuse is reported, and the dialog is then cancelled. Nothing when no dialog can open.
    void SetChannelMap(std::optional<std::array<std::array<int, 3>, 2>> rows,
                       std::optional<bool> remap);
    void OnSensorTemp() { m_params.UpdateSensorTemp(); }
    void OnKineticPropertiesOk(int32_t interval, int32_t maxCount);
    // "Auto exposure": chooses each chip's integration time from trial frames that reach no
    // output, sets it as "Set" does and writes a line per chip in the output text. A stop ends
    // it with the times as they were. Empty when refused or stopped (reported).
    std::vector<ChipExposure> AutoExpose(const AutoExposureRequest& request);

    // Image page. A capture or series puts the instrument's frames back in place of a run opened.
    void Capture() {
        m_openRun.reset();
        m_image.OnCapture();
    }
    // Channel box n (1..4) clicked; false when the chip count disables it.
    bool SetChannel(int n, bool checked);
    void SetGain(int32_t radio) { m_image.OnGainRadio(radio); }
    void SetFrameSize(int32_t radio) { m_image.OnFrameSizeRadio(radio); }
    void SetPipelineMode(bool on) { m_image.OnPipelineMode(on); }
    void SetContrast(int32_t position) { m_image.OnContrastReleased(position); }
    void SetDisplayOptions(const DisplayOptions& options) {
        m_image.OnDisplayPropertiesOk(options);
    }
    // "Display Properties" closed with OK with the option named by its Config.json key changed.
    bool SetDisplayOption(std::string_view key, bool on);
    // Where the series that start from now on write their series file (by default the
    // KineticData/KineticFrameData_<time>.txt).
    void SetSeriesFile(SeriesFilePlace place) { m_image.SetSeriesFilePlace(std::move(place)); }
    void StartKinetic() {
        m_openRun.reset();
        m_image.StartKineticCapture();
    }
    void StopKinetic() { m_image.StopKineticCapture(); }
    void KineticTick() { m_image.OnKineticTimer(); }
    // Safe from any thread while another call runs: the running capture asks no further chip,
    // and a running series ends with the averages of its complete captures.
    void RequestStop() { m_image.RequestStop(); }
    // A stop was asked for that the capture or series running has not handled yet.
    bool StopRequested() const { return m_image.StopRequested(); }
    // After RequestStop: ends what is left of a series and says so in the output text.
    void CancelCapture() { m_image.CancelCapture(); }
    bool SeriesRunning() const { return m_state.g_nKineticFrames != 0; }
    void SetLogEnabled(bool on) { m_image.OnLogEnable(on); }
    void ClearBuffer() { m_image.ClearBuffer(); }
    // A .tif path gets the frames the picture shows, a 16-bit page per chip. True
    // when the file was written; a failure is reported with its reason.
    bool SaveImage(const std::filesystem::path& path);
    // Further listeners of the frames of every source, for example a window's or a module's.
    void AddFrameListener(FrameListener& listener) { m_hub.Subscribe(listener); }
    void RemoveFrameListener(FrameListener& listener) { m_hub.Unsubscribe(listener); }
    // Where every frame passes; a run read back from its files plays into its ReadBack().
    FrameHub& Frames() { return m_hub; }
    // What the picture shows of each chip.
    const ShownFrames& Shown() const { return m_image.Shown(); }
    // "Data files": every capture and series also written by every data output in DataFiles/.
    void SetDataFiles(bool on) { m_dataFiles.SetEnabled(on); }
    // The files the last capture or series with data files on put in place.
    const std::vector<std::filesystem::path>& DataFilesWritten() const {
        return m_dataFiles.Written();
    }
    // Opens the data outputs a front end chose for the run that follows (ids of OutputKinds());
    // an output that cannot be made is reported and counted, the others go on. False when an
    // id names no output. A series (series set) gets what outputs add for one.
    bool OpenOutputs(const std::vector<OutputRequest>& requests, bool series,
                     RunRequest request = {});
    // The same for a run whose circumstances the front end took with CurrentRun() and keeps, so
    // that what it reports of the run is what the files say to the millisecond.
    bool OpenOutputs(const std::vector<OutputRequest>& requests, const OutputRun& run);
    // Puts their files in place; a run that took no frame leaves earlier files as they were.
    void CloseOutputs();
    const std::vector<std::filesystem::path>& OutputsWritten() const { return m_outputs.Written(); }
    // What data files record about the run besides its frames.
    RunInfo CurrentRunInfo() const;
    // The circumstances of a run that opens now.
    OutputRun CurrentRun() const;

    // Regions of interest, measured by the outputs of every run that opens while they are in use.
    // Loads a regions file in place of the regions in use; a file refused is reported with its
    // reason and the regions in use are kept.
    bool LoadRegions(const std::filesystem::path& path);
    // Writes the regions in use (none: an empty set) atomically; a failure is reported.
    bool SaveRegions(const std::filesystem::path& path);
    // Puts set in use; a set that is not sound is reported and the regions in use are kept.
    bool SetRegions(RegionSet set);
    // Adds a grid of regions to those in use (drawn at their frame size, or at the frame size
    // in force when none are); a grid that leaves the frame or takes a name in use is reported
    // and the regions in use are kept.
    bool AddRegionGrid(const RegionGrid& grid);
    // Takes every chip's background that can be taken into the regions in use: from its last
    // complete frame, or from the mean of the last series' complete frames. False, reported,
    // when no chip has such frames.
    enum class BackgroundFrom { LastFrame, SeriesAverage };
    bool SetBackground(BackgroundFrom from);
    // The regions in use; empty when none were loaded or set.
    std::shared_ptr<const RegionSet> Regions() const { return m_regions; }
    // Their statistics: each frame measured once, for every output and front end, with each
    // region's points since the series began (outside a series, since the regions were put in
    // use); empty without regions. A frame's measures are in before any other listener hears
    // of it.
    std::shared_ptr<const RegionStatistics> RegionMeasures() const {
        return m_regionStatistics.Current();
    }
    // What the fits of the regions are made of, for the data files and FitRegions(); options
    // that cannot be used are reported and the options in use kept.
    bool SetFitOptions(const FitOptions& options);
    // Every region's fits over its points so far, time counted from the statistics' start (the
    // series' start, RegionMeasures()->Origin()) and the window's; empty without regions or
    // before a frame. FittedValue() draws a fit's curve.
    std::vector<RegionFit> FitRegions() const;

    // Reads a run that Sorvain wrote as CSV or TIFF and keeps it open in place of the
    // instrument's frames. A file refused, or one opened while a series runs, is reported with
    // the reason and the run open before stays.
    bool OpenRun(const std::filesystem::path& path);
    // Tells the open run to every frame listener as its frames were told when it was taken: the
    // window's feeds, the plot, the regions, the backgrounds and, when dataFiles is set and
    // "Data files" is on, the data files, which name the file analysed.
    void PlayOpenRun(bool dataFiles);
    void CloseRun() { m_openRun.reset(); }
    const std::shared_ptr<const RecordedRun>& OpenedRun() const { return m_openRun; }
    // While set, the output text and the message boxes are also handed to copy (empty: none).
    void CopyOutputTo(OutputTee::Copy copy) { m_tee.SetCopy(std::move(copy)); }

    // Failures so far; a run that adds to them did not complete cleanly.
    RunHealth Health() const;

    // What a front end shows and opens its dialogs from.
    SessionSnapshot Snapshot() const;
    const Settings& CurrentSettings() const { return m_state; }
    bool DeviceAttached() const { return m_state.DeviceAttached != 0; }
    const std::string& FirmwareText() const { return m_state.FwVersionText; }
    const CTrimStore& TrimStore() const { return m_trimStore; }
    TrimSource CalibrationSource() const;
    const std::string& CalibrationStatus() const { return m_calibrationStatus; }

    // The session's parts, for tests only.
    ImagePage& Image() { return m_image; }
    const ImagePage& Image() const { return m_image; }
    ParamPage& Params() { return m_params; }
    const SharedState& State() const { return m_state; }
    SharedState& State() { return m_state; }
    DeviceLink& Link() { return m_link; }

  private:
    void SetCalibrationStatus(const std::string& text);
    // A file below the working folder as it is named from there, like "KineticData/...".
    std::string BelowWorkingDir(const std::filesystem::path& path) const;
    void LoadTrimFile();
    std::filesystem::path TrimFilePath() const {
        return m_options.workingDir / "Trim" / "trim.dat";
    }
    void QueryFirmware();
    // The circumstances data files record: the open run's while it plays, else the instrument's.
    OutputRun RunForDataFiles() const;
    void PutRegionsInUse(RegionSet set);

    SessionOptions m_options;
    OutputTee m_tee;  // the front end's sink, as every part of the session sees it
    UiSink& m_ui;
    SharedState m_state;
    CTrimStore m_trimStore;
    DeviceLink m_link;
    ReplyDecoder m_decoder;
    CommandExchange m_exchange;
    InstrumentCommands m_commands;
    ParamPage m_params;
    FrameHub m_hub;
    ImagePage m_image;
    std::string m_calibrationStatus;
    std::string m_trimFileSha256;  // of the trim file read at start
    int32_t m_configSaveFailures = 0;
    DataFilesRecorder m_dataFiles;
    OutputSet m_outputs;
    std::shared_ptr<const RegionSet> m_regions;
    std::shared_ptr<const RecordedRun> m_openRun;
    // What hears a run opened from its files: not the instrument's own text outputs, which a
    // re-analysis never adds to, nor its picture.
    bool m_playing = false;
    RegionStatisticsFeed m_regionStatistics;
    FitOptions m_fitOptions;
};

}  // namespace sorvain
