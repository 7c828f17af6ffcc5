/*
 * Builds one instrument session and routes user actions to its parts. The constructor wires the
 * paths: input reports go from the link to the decoder, whose row replies feed the image page and
 * whose parameter replies feed the parameters page, while frames reach the outputs through the
 * hub. The parts are given the same shared state, so what one changes the others see. The other
 * methods mostly turn user input into the form a page takes, or gather the state into values for
 * front ends and data files.
 */
#include "app/Session.h"

#include <ctime>

#include "acquisition/ImageExport.h"
#include "output/FramesTiff.h"
#include "sensor/DialogChecks.h"
#include "sensor/SettingsTable.h"

namespace sorvain {
namespace {

// An empty clock is replaced here because calling an empty std::function throws; callers can then
// use the result without testing it.
std::function<LocalTime()> ClockOf(const SessionOptions& options) {
    return options.clock
               ? options.clock
               : std::function<LocalTime()>([] { return ToLocalTime(std::time(nullptr)); });
}

ImagePageHost MakeImageHost(UiSink& ui, KineticTimer& timer, const SessionOptions& options) {
    auto dpi = options.screenDpi ? options.screenDpi : std::function<int()>([] { return 96; });
    return {ui, timer, ClockOf(options), std::move(dpi), options.workingDir};
}

}  // namespace

// Members are built in the order the class declares them, so a part must be declared after those
// it is given: m_hub, for one, comes before m_image. The options are moved into m_options first,
// which is why the later initialisers read m_options and not the parameter. m_ui refers to m_tee,
// so the text of every part passes through the tee and can be copied.
Session::Session(Transport& transport, UiSink& ui, KineticTimer& timer, SessionOptions options)
    : m_options(std::move(options)),
      m_tee(ui),
      m_ui(m_tee),
      m_link(transport, m_state, m_ui),
      m_decoder(m_state, m_ui),
      m_exchange(m_state, m_link, m_ui),
      m_commands(m_state, m_exchange),
      m_params(m_state, m_state, m_commands, m_ui, m_ui),
      m_image(m_state, m_state, m_state, m_commands, m_params, m_ui,
              MakeImageHost(m_ui, timer, m_options), m_hub),
      m_dataFiles(m_ui, m_state.g_nWriteFailures, m_options.workingDir / "DataFiles",
                  ClockOf(m_options), [this] { return RunForDataFiles(); }),
      m_outputs(m_ui, m_state.g_nWriteFailures) {
    // After the page's own listeners (the text outputs, what the picture shows, the picture):
    // the run's region statistics, which every later listener reads, then the data outputs, then
    // whatever a front end adds.
    m_hub.Subscribe(m_regionStatistics);
    m_hub.Subscribe(m_dataFiles);
    m_hub.Subscribe(m_outputs);
    m_link.SetReadTimeoutMs(m_options.readTimeoutMs);
    m_link.SetChosenDevice(m_options.device);
    // The three handlers capture this, so the session must stay at one address while the link and
    // decoder can call them; the deleted copy operations also rule out moving it.
    m_link.SetReplyHandler([this](const InputReport& report) { m_decoder.Decode(report); });
    m_decoder.SetRowConsumer([this](const RowReply& reply) { m_image.OnRowReply(reply); });
    m_decoder.SetParamConsumer([this](const QueryReply& reply) { m_params.OnParamReply(reply); });
}

// Changes the shared state only; nothing is sent to the instrument here.
void Session::OnKineticPropertiesOk(int32_t interval, int32_t maxCount) {
    m_state.g_nKineticInterval = interval;
    m_state.g_nKineticMaxCount = maxCount;
}

bool Session::SetChannel(int n, bool checked) {
    // The range is tested before the number is used as an index: channels count from 1 and the
    // array from 0, so channel 4 reads entry 3.
    if (n < 1 || n > 4)
        return false;
    if (!m_image.m_chanEnabled[n - 1])
        return false;
    m_image.OnChannelBox(n, checked);
    return true;
}

bool Session::SetDisplayOption(std::string_view key, bool on) {
    const SettingRow* row = FindSetting(key);
    // A key that exists in the table but is not marked as a display option is refused like an
    // unknown one, so other settings cannot be changed by this route.
    if (row == nullptr || !row->display)
        return false;
    // The change is made in a copy and handed over as a whole set of options, so the page receives
    // it just as it does from SetDisplayOptions, with the other options at their current values.
    Settings settings = m_state;
    StoreSettingNumber(*row, settings, on ? 1 : 0);
    m_image.OnDisplayPropertiesOk(settings.m_options);
    return true;
}

void Session::SetChannelMap(std::optional<std::array<std::array<int, 3>, 2>> rows,
                            std::optional<bool> remap) {
    if (!m_params.CanOpenChannelMap())
        return;
    // Starting from the current map keeps whatever the caller left empty, be it the rows or the
    // switch.
    ChannelMap map = m_params.Map();
    if (rows) {
        const auto& r = *rows;
        // Rows count from 1 and the map from 0: a first row of 2, 1, 3 is stored as channel 1,
        // chip 0, LED 2.
        map.m_nMapChannel1 = r[0][0] - 1;
        map.m_nMapChip1 = r[0][1] - 1;
        map.m_nMapLed1 = r[0][2] - 1;
        map.m_nMapChannel2 = r[1][0] - 1;
        map.m_nMapChip2 = r[1][1] - 1;
        map.m_nMapLed2 = r[1][2] - 1;
    }
    if (remap)
        map.m_bRemapEnable = *remap;
    const auto& t = m_state.g_fIntTime;
    const Checked<ChannelSetupEntries> checked =
        CheckChannelSetup({map.m_nMapChip1, map.m_nMapChannel1, map.m_nMapLed1, map.m_bRemapEnable,
                           t[0], map.m_nMapChannel2, map.m_nMapChip2, map.m_nMapLed2, t[1]});
    if (!checked.value) {
        // The dialog would stay open until cancelled; Cancel still sends the map.
        m_ui.ShowMessage(MessageBox::Plain(checked.message));
        m_params.OnChannelMapClosed(std::nullopt);
        return;
    }
    m_params.OnChannelMapClosed(map);
}

std::string Session::BelowWorkingDir(const std::filesystem::path& path) const {
    // The comparison works on the text of the paths and never touches the disk, so a file need not
    // exist. With /w as working folder, /w/LogData/a.txt becomes LogData/a.txt, while /x/a.txt
    // becomes ../x/a.txt and is therefore returned whole.
    const std::filesystem::path relative = path.lexically_relative(m_options.workingDir);
    // The result is empty when no relative path can be formed, for example between different
    // drives, so emptiness must be tested before the first element is read.
    if (path.empty() || relative.empty() || *relative.begin() == "..")
        return path.string();
    return relative.string();
}

SessionSnapshot Session::Snapshot() const {
    SessionSnapshot s;
    // Copies the settings, so a snapshot keeps its values when the session changes afterwards.
    s.settings = m_state;
    s.map = m_params.Map();
    s.deviceAttached = DeviceAttached();
    s.logActive = m_state.g_bLogActive;
    s.seriesRunning = SeriesRunning();
    s.pictureExists = m_image.PictureExists();
    s.seriesFile = BelowWorkingDir(m_state.g_KineticFile.Path());
    s.logFile = BelowWorkingDir(m_state.g_LogFile.Path());
    s.chanEnabled = m_image.m_chanEnabled;
    s.dataFiles = m_dataFiles.Enabled();
    s.dataFilesFolder = m_dataFiles.Folder();
    for (const std::filesystem::path& path : m_dataFiles.Written())
        s.dataFilesWritten.push_back(BelowWorkingDir(path));
    s.sensorTemp = m_state.g_fSensorTemp;
    s.openRun = m_openRun;
    return s;
}

RunHealth Session::Health() const {
    // Failed saves of the settings are counted apart from failed outputs and join them only here:
    // two outputs and one Config.json give three write failures.
    return {m_state.LinkFailures, m_state.ErrorReplies, m_state.g_nIncompleteFrames,
            m_state.g_nWriteFailures + m_configSaveFailures};
}

bool Session::SaveImage(const std::filesystem::path& path) {
    // Before the first capture there is nothing to save.
    if (IsTiffPath(path))
        return m_image.PictureReady() &&
               SaveShownFramesAsTiff(path, m_image.Shown(), m_state, m_state, CurrentRunInfo(),
                                     m_ui, m_state.g_nWriteFailures);
    return m_image.SaveImage(path);
}

bool Session::OpenOutputs(const std::vector<OutputRequest>& requests, bool series,
                          RunRequest request) {
    // The circumstances, start time included, are taken at this call; a caller that needs the same
    // start time for its own report uses the other overload.
    OutputRun run = CurrentRun();
    run.series = series;
    run.request = request;
    return OpenOutputs(requests, run);
}

bool Session::OpenOutputs(const std::vector<OutputRequest>& requests, const OutputRun& run) {
    return m_outputs.Open(requests, run);
}

void Session::CloseOutputs() {
    m_outputs.Close();
}

OutputRun Session::CurrentRun() const {
    OutputRun run;
    run.info = CurrentRunInfo();
    run.settings = SettingsInForce(m_state, m_state);
    run.start = Now();
    // m_regions points to a constant set, so putting other regions in use later replaces the
    // pointer and does not alter the set given to this run.
    run.regions = m_regions;
    run.regionStatistics = m_regionStatistics.Current();
    run.fits = m_fitOptions;
    return run;
}

RunInfo Session::CurrentRunInfo() const {
    RunInfo info;
    info.version = SORVAIN_VERSION;
    info.instrument = m_link.Provenance();
    info.devicePath = m_link.OpenedInterface().path;
    info.serial = m_link.OpenedInterface().serialNumber;
    info.firmware = m_state.FwVersionText;
    info.trimSource = TrimSourceName(CalibrationSource());
    // The path and checksum are recorded only while the file's calibration is in use; otherwise
    // the record would name a file that had no part in the run.
    if (CalibrationSource() == TrimSource::File) {
        info.trimFile = TrimFilePath().string();
        info.trimSha256 = m_trimFileSha256;
    }
    for (size_t i = 0; i < info.chipIds.size(); ++i)
        info.chipIds[i] = m_trimStore.m_chips[i].ChipName;
    const ChannelMap map = m_params.Map();
    // Undoes the shift made in SetChannelMap, so the record shows the numbers of the dialog: a
    // stored chip 0 is written as 1.
    info.mapRows = {{{map.m_nMapChannel1 + 1, map.m_nMapChip1 + 1, map.m_nMapLed1 + 1},
                     {map.m_nMapChannel2 + 1, map.m_nMapChip2 + 1, map.m_nMapLed2 + 1}}};
    return info;
}

const char* TrimSourceName(TrimSource source) {
    switch (source) {
        case TrimSource::File:
            return "file";
        case TrimSource::Eeprom:
            return "eeprom";
        case TrimSource::None:
            break;
    }
    return "none";
}

TrimSource Session::CalibrationSource() const {
    // The order decides: when both flags are set, the trim file takes precedence over the EEPROM.
    if (m_state.g_bTrimFileLoaded)
        return TrimSource::File;
    if (m_trimStore.m_bEepromTrim)
        return TrimSource::Eeprom;
    return TrimSource::None;
}

void Session::SetCalibrationStatus(const std::string& text) {
    // Kept as well as shown, so that CalibrationStatus() can return the text later.
    m_calibrationStatus = text;
    m_ui.SetCalibrationStatus(text);
}

}  // namespace sorvain
