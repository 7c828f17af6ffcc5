#include "app/Session.h"
#include "calibration/TrimStatus.h"
#include "output/Sha256.h"
#include "sensor/EepromTrimLoader.h"

namespace sorvain {

void Session::LoadTrimFile() {
    const std::filesystem::path path = TrimFilePath();
    bool loaded = m_trimStore.ReadTrimFile(path.string()) != 0;
    if (loaded) {
        m_trimStore.ParseTrimFile();
        // A file without one usable section would leave no chip at all: it counts as absent.
        if (m_trimStore.m_nChipsParsed == 0) {
            m_trimStore.m_bFileOpen = 0;
            loaded = false;
            m_ui.ShowMessage(MessageBox::Plain("\"" + path.string() +
                                               "\" holds no valid chip section and is ignored."));
        }
    } else if (!m_trimStore.m_fileRefusal.empty()) {
        m_ui.ShowMessage(MessageBox::Plain(m_trimStore.m_fileRefusal));
    }
    m_state.g_bTrimFileLoaded = loaded ? 1 : 0;
    m_trimFileSha256 = loaded ? Sha256OfFile(path) : std::string();
    if (loaded)
        m_state.g_nChipsInstalled = m_trimStore.m_nChipsParsed;
    SetCalibrationStatus(TrimFileStatusText(m_trimStore));
}

void Session::QueryFirmware() {
    m_exchange.QueryFirmwareDirect();
    m_ui.SetFirmwareText(m_state.FwVersionText);
}

void Session::StartUp() {
    LoadConfig();
    LoadTrimFile();
    m_state.g_pTrimStore = &m_trimStore;
    for (int n = 2; n <= 4; ++n)
        m_image.m_chanEnabled[n - 1] = m_state.g_nChipsInstalled >= n;
    m_image.PublishControls();
    if (!m_link.OpenDevice()) {
        QueryFirmware();  // no instrument: only the text changes
        return;
    }
    if (!m_state.g_bTrimFileLoaded)
        SetCalibrationStatus(LoadEepromTrim(kTrimLoadedText, m_params, m_commands, m_state));
    m_params.SendAllSettings();
    QueryFirmware();
}

void Session::OnDeviceArrival() {
    if (!m_link.OpenDevice())
        return;
    if (!m_state.g_bTrimFileLoaded)
        SetCalibrationStatus(
            LoadEepromTrim(kTrimLoadedOnArrivalText, m_params, m_commands, m_state));
    m_params.SendAllSettings();
    QueryFirmware();
}

void Session::OnDeviceRemoval() {
    if (!m_link.OpenDevice())
        m_state.DeviceFound = 0;
    // Ended now, so that an instrument plugged back before the next tick does not carry on a
    // series whose frames it did not all give.
    if (m_state.DeviceAttached == 0)
        m_image.OnInstrumentGone();
}

void Session::ChooseInstrument(const std::string& pathOrSerial) {
    m_link.SetChosenDevice(pathOrSerial);
    OnDeviceArrival();
}

void Session::OnOpenDevice() {
    if (m_link.OpenDevice())
        m_params.SendAllSettings();
}

}  // namespace sorvain
