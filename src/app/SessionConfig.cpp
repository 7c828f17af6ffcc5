#include <algorithm>

#include "app/Session.h"
#include "sensor/ConfigFile.h"

namespace sorvain {

ConfigValues Session::CurrentConfig() const {
    ConfigValues v;
    std::copy(m_state.g_fIntTime.begin(), m_state.g_fIntTime.end(), v.g_fIntTime);
    v.g_bLowGain = m_state.g_bLowGain;
    v.g_nFrameSize = m_state.g_nFrameSize;
    std::copy(m_state.g_nTxBin.begin(), m_state.g_nTxBin.end(), v.g_nTxBin);
    std::copy(m_state.g_bChanSelected.begin(), m_state.g_bChanSelected.end(), v.g_bChanSelected);
    v.m_bPipeMode = m_image.m_bPipeMode ? 1 : 0;
    v.g_nKineticMaxCount = m_state.g_nKineticMaxCount;
    v.g_nKineticInterval = m_state.g_nKineticInterval;
    v.g_nChipsInstalled = m_state.g_nChipsInstalled;
    v.m_nContrastPos = m_image.m_nContrastPos;
    const DisplayOptions& o = m_image.m_options;
    for (int n = 0; n < 4; ++n)
        v.m_bVFlip[n] = o.m_bVFlip[n] ? 1 : 0;
    v.m_bShowRowNum = o.text.m_bShowRowNum;
    v.m_bShowTimeStamp = o.text.m_bShowTimeStamp;
    v.m_bShowCaptureSetting = o.text.m_bShowCaptureSetting;
    v.m_bShowFrameAverage = o.text.m_bShowFrameAverage;
    v.m_bAddComma = o.text.m_bAddComma;
    return v;
}

void Session::SaveConfig() {
    const ConfigSaveOutcome outcome = SaveConfigFile(m_options.configPath, CurrentConfig());
    if (!outcome.saved)
        m_ui.ShowMessage(MessageBox::Plain(outcome.error));
}

// Applies the file's settings in a fixed order; each step sends only when an instrument is
// attached, which at start-up it is not yet.
void Session::LoadConfig() {
    const ConfigLoadOutcome outcome = LoadConfigFile(m_options.configPath, CurrentConfig());
    if (outcome.status == ConfigLoadStatus::Missing) {
        m_ui.ShowMessage(MessageBox::Plain(kConfigMissingText));
        return;
    }
    if (outcome.status == ConfigLoadStatus::Refused) {
        m_ui.ShowMessage(MessageBox::Plain(outcome.error));
        return;
    }
    if (outcome.status != ConfigLoadStatus::Loaded)
        return;
    const ConfigValues& v = outcome.values;
    const bool attached = m_state.DeviceAttached != 0;

    std::copy(std::begin(v.g_fIntTime), std::end(v.g_fIntTime), m_state.g_fIntTime.begin());
    for (int n = 1; n <= 4; ++n)
        m_params.SendIntTime(n);

    m_state.g_bLowGain = v.g_bLowGain != 0 ? 1 : 0;
    m_image.m_nGain = v.g_bLowGain != 0 ? 0 : 1;
    m_image.PublishControls();
    if (attached)
        m_params.SendGainSettings(v.g_bLowGain);

    std::copy(std::begin(v.g_nTxBin), std::end(v.g_nTxBin), m_state.g_nTxBin.begin());
    for (int n = 1; n <= 4; ++n)
        m_ui.SelectBinningItem(n, m_state.g_nTxBin[n - 1]);

    m_image.m_nFrameSize = v.g_nFrameSize;
    m_state.g_nFrameSize = v.g_nFrameSize;
    m_image.PublishControls();
    if (attached) {
        if (v.g_nFrameSize == 0)
            m_params.SendBinning();
        if (m_state.g_bChannelRemap == 1)
            m_params.ApplyChannelMap();
    }

    for (int n = 0; n < 4; ++n)
        m_state.g_bChanSelected[n] = v.g_bChanSelected[n] != 0 ? 1 : 0;
    if (attached)
        m_params.SendChannelMask();

    m_image.m_bPipeMode = v.m_bPipeMode != 0;
    m_state.g_nKineticMaxCount = v.g_nKineticMaxCount;
    m_state.g_nKineticInterval = v.g_nKineticInterval;
    m_state.g_nChipsInstalled = v.g_nChipsInstalled;
    m_image.m_nContrastPos = v.m_nContrastPos;
    m_state.g_nContrastDivisor = ContrastDivisor(v.m_nContrastPos);

    DisplayOptions& o = m_image.m_options;
    for (int n = 0; n < 4; ++n)
        o.m_bVFlip[n] = v.m_bVFlip[n] != 0;
    o.text.m_bShowRowNum = v.m_bShowRowNum != 0;
    o.text.m_bShowTimeStamp = v.m_bShowTimeStamp != 0;
    o.text.m_bShowCaptureSetting = v.m_bShowCaptureSetting != 0;
    o.text.m_bShowFrameAverage = v.m_bShowFrameAverage != 0;
    o.text.m_bAddComma = v.m_bAddComma != 0;
    m_image.PublishControls();
}

}  // namespace sorvain
