/*
 * Drives captures and kinetic series from the page's actions. A capture asks the selected chips
 * one after another; their rows go to the frame assembler, whose frames reach the outputs
 * subscribed to the hub. A series repeats that capture on timer ticks, and g_nKineticFrames both
 * counts its captures and, when not zero, marks it as running. The stop request is a flag looked
 * at between chips and at ticks, so an exchange under way is not interrupted. The series endings
 * here all pass through FinishKinetic.
 */
#include "acquisition/ImagePage.h"

#include <algorithm>

#include "acquisition/ChipImage.h"
#include "acquisition/ImageExport.h"

namespace sorvain {
// Members are initialised in the order the class declares them: m_host must come before the
// members that take its parts, as host has been moved from by then, and m_text before the outputs
// that use it.
ImagePage::ImagePage(ExchangeState& exchange, SensorState& sensor, AcquisitionState& acquisition,
                     InstrumentCommands& commands, ParamPage& params, MessageSink& messages,
                     ImagePageHost host, FrameHub& hub)
    : m_exchange(exchange),
      m_sensor(sensor),
      m_acq(acquisition),
      m_commands(commands),
      m_params(params),
      m_messages(messages),
      m_host(std::move(host)),
      m_assembler(sensor, acquisition, messages, hub),
      m_text(sensor.m_options.text, m_host.clock),
      m_output(m_text, m_host.display),
      m_seriesFile(acquisition.g_KineticFile, acquisition.g_bKineticRunning, m_text, messages,
                   acquisition.g_nWriteFailures),
      m_log(acquisition.g_LogFile, acquisition.g_bLogActive, m_text, messages,
            acquisition.g_nWriteFailures),
      m_picture(sensor, acquisition, m_shown, m_host.display, messages, m_host.screenDpi) {
    // The output box first, then the series file and the log, as a row reaches them; the picture
    // draws what the shown frames hold by then.
    hub.Subscribe(m_output, FrameHub::Hears::InstrumentOnly);
    hub.Subscribe(m_seriesFile, FrameHub::Hears::InstrumentOnly);
    hub.Subscribe(m_log, FrameHub::Hears::InstrumentOnly);
    hub.Subscribe(m_shown);
    hub.Subscribe(m_picture);
}

void ImagePage::PublishControls() {
    ImageControls controls;
    controls.m_nGain = m_sensor.GainRadio();
    controls.m_nFrameSize = m_sensor.g_nFrameSize;
    controls.m_bPipeMode = m_sensor.m_bPipeMode;
    for (int n = 0; n < 4; ++n)
        controls.chanSelected[n] = m_sensor.g_bChanSelected[n] != 0;
    controls.chanEnabled = m_chanEnabled;
    controls.m_nContrastPos = m_sensor.m_nContrastPos;
    m_host.display.SetImageControls(controls);
}

bool ImagePage::PassCaptureGuards() {
    // Only the first reason that applies is shown, the link being tested before the settings.
    const char* refusal = nullptr;
    // A link closed by a time-out or a failed write stays closed until the next search: a
    // capture would only fail at its first write, with nothing but a status line to say so.
    if (m_exchange.DeviceAttached == 0 || m_exchange.DeviceFound == 0) {
        refusal = kNotAttachedText;
    } else if (m_sensor.g_bChanSelected == std::array<int32_t, 4>{}) {
        refusal = kNoChannelText;
    } else if (m_sensor.g_bPowerOn == 0) {
        refusal = kPowerSavingText;
    }
    if (refusal)
        m_messages.ShowMessage(MessageBox::Plain(refusal));
    return refusal == nullptr;
}

void ImagePage::OnCapture() {
    if (!PassCaptureGuards())
        return;
    // A capture inside a series would add to its sums without being counted.
    if (m_acq.g_nKineticFrames != 0) {
        m_messages.ShowMessage(MessageBox::Plain(kKineticBusyText));
        return;
    }
    // Cleared only once the capture is accepted; a request left from earlier would make
    // CaptureFrames return at once.
    m_stopRequested = false;
    CaptureFrames();
}

void ImagePage::CaptureFrames() {
    if (m_stopRequested)
        return;
    const bool inSeries = m_acq.g_nKineticFrames != 0;
    if (m_sensor.m_bPipeMode)
        m_commands.StartPipeline(m_sensor.g_nFrameSize != 0);
    m_acq.g_nCaptureChip = 0;
    m_assembler.BeginCapture();
    m_params.UpdateSensorTemp();
    const int width = FrameWidthFor(m_sensor.g_nFrameSize);
    // Compared after the loop, so that only a link failure during this capture is reported.
    const int32_t failuresBefore = m_exchange.LinkFailures;
    int outcome = RequestChipFrame(width);
    m_acq.g_bCaptureStarted = true;
    // MoreRows at 0 lets the loop go on to the next chip. With four chips installed and chips 1
    // and 3 selected, indexes 0 and 2 are exchanged, 1 and 3 are passed over, and index 4 ends the
    // capture as complete.
    while (outcome != kChipStopped && m_exchange.MoreRows == 0) {
        ++m_acq.g_nCaptureChip;
        outcome = RequestChipFrame(width);
        if (outcome == kAllChipsAsked) {
            m_assembler.FinishCapture(true);
            return;
        }
    }
    // The last exchange ended before its frame's last row, or a stop came: no further chip.
    m_assembler.FinishCapture(false);
    // This comes before the series count is lowered below, because the message names the capture
    // by that count.
    if (m_exchange.LinkFailures != failuresBefore && m_exchange.DeviceFound == 0)
        ReportInstrumentLost(inSeries);
    // A stop during a series ends it here, before anything more is sent.
    if (inSeries && m_stopRequested) {
        // The unfinished capture is taken out of both the series and its count: a stop during the
        // third capture ends a series of 2.
        m_assembler.DropCaptureFromSeries();
        --m_acq.g_nKineticFrames;
        FinishKinetic();
    }
}

bool ImagePage::CaptureTrial(FrameListener& trial) {
    if (!PassCaptureGuards())
        return false;
    if (m_acq.g_nKineticFrames != 0) {
        m_messages.ShowMessage(MessageBox::Plain(kKineticBusyText));
        return false;
    }
    // Unlike OnCapture, a trial does not clear an earlier stop request but gives up on it; the
    // caller clears it with ClearStopRequest.
    if (m_stopRequested)
        return false;
    // The whole store and its width are copied, since CaptureFrames works on the same acquisition
    // state as an ordinary capture.
    const std::array<ChipFrame, 4> store = m_acq.g_FrameData;
    const int32_t width = m_acq.g_nFrameWidth;
    m_assembler.DivertTo(&trial);
    CaptureFrames();
    m_assembler.DivertTo(nullptr);
    m_acq.g_FrameData = store;
    m_acq.g_nFrameWidth = width;
    // Only a stop makes this false; a trial cut short by a lost link still returns true.
    return !m_stopRequested;
}

int ImagePage::RequestChipFrame(int width) {
    const int k = m_acq.g_nCaptureChip;
    // Tested before the stop request, so a stop that arrives during the last selected chip leaves
    // that capture complete.
    if (k >= 4 || k >= m_sensor.g_nChipsInstalled) {
        m_acq.g_bImageReady = true;
        m_acq.g_bCaptureStarted = true;
        return kAllChipsAsked;
    }
    // A chip that is not selected counts as asked, without any exchange, so the loop moves on to
    // the next one.
    if (m_sensor.g_bChanSelected[k] == 0)
        return kChipAsked;
    // Between exchanges, so that every reply of the last one has been read.
    if (m_stopRequested)
        return kChipStopped;
    // The assembler has to know the chip, numbered from 1, before the command that brings its
    // rows.
    m_assembler.RequestingChip(
        {k + 1, std::min(4, m_sensor.g_nChipsInstalled), m_sensor.g_fIntTime[k]});
    m_commands.CaptureFrame(k, width == 24, m_sensor.g_bChannelRemap != 0);
    return kChipAsked;
}

void ImagePage::ReportInstrumentLost(bool inSeries) {
    const int lostAt = m_acq.g_nCaptureChip;  // the chip whose exchange failed, from 0
    std::string notTaken;
    int count = 0;
    // Lists the selected chips after the failed one, numbered from 1. With lostAt 1 and chips 3
    // and 4 selected, the text ends in "chip 2; not taken: chips 3, 4".
    for (int k = lostAt + 1; k < m_sensor.ChipLoopCount(); ++k) {
        if (m_sensor.g_bChanSelected[k] != 0) {
            notTaken += (count++ == 0 ? "" : ", ") + std::to_string(k + 1);
        }
    }
    std::string text = "Instrument lost (" + m_exchange.LinkLost + ") at ";
    if (inSeries)
        text += "capture " + std::to_string(m_acq.g_nKineticFrames) + " of the series, ";
    text += "chip " + std::to_string(lostAt + 1);
    if (count > 0)
        text += std::string("; not taken: chip") + (count > 1 ? "s " : " ") + notTaken;
    m_messages.ShowMessage(MessageBox::Plain(text));
}

void ImagePage::OnChannelBox(int n, bool checked) {
    if (n < 1 || n > 4)
        return;
    // The choice is kept even with no instrument attached; only the sending depends on one.
    m_sensor.g_bChanSelected[n - 1] = checked ? 1 : 0;
    if (m_exchange.DeviceAttached == 1)
        m_params.SendChannelMask();
}

void ImagePage::OnGainRadio(int32_t gain) {
    // The radio value and the stored flag run opposite ways: radio 0 is low gain and sets the flag
    // to 1.
    m_sensor.g_bLowGain = gain == 0 ? 1 : 0;
    if (m_exchange.DeviceAttached == 1)
        m_params.SendGainSettings(m_sensor.g_bLowGain);
}

void ImagePage::OnFrameSizeRadio(int32_t frameSize) {
    m_sensor.g_nFrameSize = frameSize == 0 ? 0 : 1;
    if (m_exchange.DeviceAttached != 1)
        return;
    // Binning is sent only on a change to the smaller frame, while a channel remap in force is
    // applied again for either size.
    if (m_sensor.g_nFrameSize == 0)
        m_params.SendBinning();
    if (m_sensor.g_bChannelRemap != 0)
        m_params.ApplyChannelMap();
}

void ImagePage::OnPipelineMode(bool on) {
    m_sensor.m_bPipeMode = on;
}

void ImagePage::OnContrastReleased(int32_t position) {
    m_sensor.m_nContrastPos = position;
    // The picture draws with the divisor, not the position, so it must be updated before the
    // redraw.
    m_sensor.g_nContrastDivisor = ContrastDivisor(position);
    m_picture.Redraw();
}

void ImagePage::OnDisplayPropertiesOk(const DisplayOptions& options) {
    m_sensor.m_options = options;
    m_picture.Redraw();
}

void ImagePage::StartKineticCapture() {
    if (!PassCaptureGuards())
        return;
    if (m_acq.g_nKineticFrames != 0) {
        m_messages.ShowMessage(MessageBox::Plain(kKineticBusyText));
        return;
    }
    // The file comes before the timer and the count, so a failed open leaves no series half
    // started.
    if (!OpenSeriesFile())
        return;
    m_stopRequested = false;
    // The interval is set in seconds and the timer takes milliseconds: 5 becomes 5000.
    m_host.timer.StartKineticTimer(m_sensor.g_nKineticInterval * 1000);
    m_assembler.BeginSeries(m_sensor.g_nKineticInterval * 1000, m_sensor.g_nKineticMaxCount);
    // Counting before the capture marks the series as running, which CaptureFrames reads; the
    // first capture is taken now, not at the first tick.
    ++m_acq.g_nKineticFrames;
    CaptureFrames();
}

bool ImagePage::OpenSeriesFile() {
    // The series runs all the same, and its rows say so.
    if (!m_seriesPlace.write) {
        // The series file was given this flag but is not opened here, so the flag is set directly.
        m_acq.g_bKineticRunning = true;
        return true;
    }
    if (!m_seriesPlace.path.empty())
        return m_seriesFile.OpenAt(m_seriesPlace.path);
    return m_seriesFile.Open(m_host.dataFolder / "KineticData", "KineticFrameData_",
                             m_host.clock());
}

void ImagePage::OnKineticTimer() {
    // A tick that was queued before the series ended has nothing to do.
    if (!m_acq.g_bCaptureStarted || m_acq.g_nKineticFrames == 0 || m_stopRequested)
        return;
    // A removal the session was not told of shows here, at the tick.
    if (m_exchange.DeviceAttached == 0) {
        OnInstrumentGone();
        return;
    }
    ++m_acq.g_nKineticFrames;
    CaptureFrames();
    // CaptureFrames may already have ended the series on a stop, leaving the count at 0. The
    // comparison is unsigned, so a negative maximum such as -1 becomes 4294967295 and in practice
    // sets no limit.
    if (m_acq.g_nKineticFrames != 0 && static_cast<uint32_t>(m_acq.g_nKineticFrames) >=
                                           static_cast<uint32_t>(m_sensor.g_nKineticMaxCount))
        FinishKinetic();
}

void ImagePage::OnInstrumentGone() {
    if (m_acq.g_nKineticFrames == 0)
        return;
    m_messages.ShowMessage(MessageBox::Warning(kNotAttachedText));
    // This sets the count to 0, so a second notice of the same loss returns above without another
    // message.
    FinishKinetic();
}

void ImagePage::StopKineticCapture() {
    // A running series always stops, even when the instrument has gone.
    if (m_acq.g_nKineticFrames != 0) {
        FinishKinetic();
        return;
    }
    m_stopRequested = false;
    // With no series running, the guards are called only for the message they may show.
    PassCaptureGuards();
}

void ImagePage::CancelCapture() {
    if (m_acq.g_nKineticFrames != 0)
        FinishKinetic();
    m_stopRequested = false;
    // The text appears whether or not a series was running.
    m_host.display.AppendOutput(kCancelledText);
}

void ImagePage::FinishKinetic() {
    m_stopRequested = false;
    // The timer stops first, and the count is zeroed last, after the assembler has closed the
    // series; a tick still queued then finds 0 and does nothing.
    m_host.timer.StopKineticTimer();
    m_assembler.FinishSeries();
    m_acq.g_nKineticFrames = 0;
}

void ImagePage::OnLogEnable(bool on) {
    if (!on) {
        m_log.Close();
        return;
    }
    // The clock is read when logging is switched on, not at the first frame logged.
    m_log.Open(m_host.dataFolder / "LogData", "FrameDataLog_", m_host.clock());
}

void ImagePage::ClearBuffer() {
    m_host.display.ClearOutput();
}

}  // namespace sorvain
