#include "app/Session.h"

#include <ctime>

namespace sorvain {
namespace {

ImagePageHost MakeImageHost(UiSink& ui, KineticTimer& timer, const SessionOptions& options) {
    auto clock = options.clock
                     ? options.clock
                     : std::function<LocalTime()>([] { return ToLocalTime(std::time(nullptr)); });
    auto dpi = options.screenDpi ? options.screenDpi : std::function<int()>([] { return 96; });
    return {ui, timer, std::move(clock), std::move(dpi), options.workingDir};
}

}  // namespace

Session::Session(Transport& transport, UiSink& ui, KineticTimer& timer, SessionOptions options)
    : m_options(std::move(options)),
      m_ui(ui),
      m_link(transport, m_state, ui),
      m_decoder(m_state, ui),
      m_exchange(m_state, m_link, ui),
      m_commands(m_state, m_exchange),
      m_params(m_state, m_state, m_commands, ui, ui),
      m_image(m_state, m_state, m_state, m_commands, m_params, ui,
              MakeImageHost(ui, timer, m_options)) {
    m_link.SetReadTimeoutMs(m_options.readTimeoutMs);
    m_link.SetChosenDevice(m_options.device);
    m_link.SetReplyHandler([this](const InputReport& report) { m_decoder.Decode(report); });
    m_decoder.SetRowConsumer([this] { m_image.OnRowData(); });
    m_decoder.SetParamConsumer([this] { m_params.OnParamReply(); });
}

void Session::OnKineticPropertiesOk(int32_t interval, int32_t maxCount) {
    m_state.g_nKineticInterval = interval;
    m_state.g_nKineticMaxCount = maxCount;
}

TrimSource Session::CalibrationSource() const {
    if (m_state.g_bTrimFileLoaded)
        return TrimSource::File;
    if (m_trimStore.m_bEepromTrim)
        return TrimSource::Eeprom;
    return TrimSource::None;
}

void Session::SetCalibrationStatus(const std::string& text) {
    m_calibrationStatus = text;
    m_ui.SetCalibrationStatus(text);
}

}  // namespace sorvain
