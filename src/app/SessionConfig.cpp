/*
 * Saves the session's settings and loads them back into the shared state. Loading first reads the
 * whole file into separate values, then copies them over one step at a time, and after each step
 * updates the controls or the instrument from the shared state. A file that is missing or refused
 * therefore leaves the settings in force untouched.
 */
#include "acquisition/ChipImage.h"
#include "app/Session.h"
#include "sensor/ConfigFile.h"
#include "sensor/SettingsTable.h"

namespace sorvain {

bool Session::SaveConfig() {
    return SaveConfigAs(m_options.configPath);
}

bool Session::SaveConfigAs(const std::filesystem::path& path) {
    const ConfigSaveOutcome outcome = SaveConfigFile(path, CurrentSettings());
    if (!outcome.saved) {
        // Counted here for both ways of saving; Health() adds it to the write failures.
        ++m_configSaveFailures;
        m_ui.ShowMessage(MessageBox::Plain(outcome.error));
    }
    return outcome.saved;
}

// Applies the file's settings step by step in the table's order; each step sends only when an
// instrument is attached, which at start-up it is not yet.
void Session::LoadConfig() {
    // A front end that keeps no settings file starts from the built-in settings.
    if (m_options.configPath.empty())
        return;
    if (!m_options.ignoredConfig.empty())
        m_ui.ShowMessage(MessageBox::Plain("\"" + m_options.ignoredConfig.string() +
                                           "\" is ignored: an installed program keeps its "
                                           "settings in \"" +
                                           m_options.configPath.string() + "\"."));
    const ConfigLoadOutcome outcome = LoadConfigFile(m_options.configPath, CurrentSettings());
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
    // A refused integration time does not stop the load; the other settings are still applied.
    for (const std::string& key : outcome.refused) {
        m_ui.ShowMessage(MessageBox::Plain(
            "Config.json: " + key +
            " is not an integration time above 0 and at most 65000 ms; the current value is kept"));
    }
    const Settings& v = outcome.values;
    const bool attached = m_state.DeviceAttached != 0;
    // Copies just the rows of one step. It has to run before that step's sends, which take no
    // loaded values and work from the shared state.
    auto apply = [&](LoadStep step) {
        for (const SettingRow& row : kSettingsTable)
            if (row.step == step)
                StoreSettingNumber(row, m_state, SettingNumber(row, v));
    };

    apply(LoadStep::IntTimes);
    for (int n = 1; n <= 4; ++n)
        m_params.SendIntTime(n);

    apply(LoadStep::Gain);
    m_image.PublishControls();
    if (attached)
        m_params.SendGainSettings(m_state.g_bLowGain);

    apply(LoadStep::Binning);
    // Only the selection on the page changes here; the binning is sent in the next step, once the
    // frame size is known.
    for (int n = 1; n <= 4; ++n)
        m_ui.SelectBinningItem(n, m_state.g_nTxBin[n - 1]);

    apply(LoadStep::FrameSize);
    m_image.PublishControls();
    if (attached) {
        // Binning goes out only with frame size 0, so this test must follow the loading of the
        // frame size.
        if (m_state.g_nFrameSize == 0)
            m_params.SendBinning();
        if (m_state.g_bChannelRemap == 1)
            m_params.ApplyChannelMap();
    }

    apply(LoadStep::Channels);
    if (attached)
        m_params.SendChannelMask();

    apply(LoadStep::Rest);
    // The divisor is derived from the contrast position just loaded, so it is worked out after the
    // last step and before the controls are published.
    m_state.g_nContrastDivisor = ContrastDivisor(m_state.m_nContrastPos);
    m_image.PublishControls();
}

}  // namespace sorvain
