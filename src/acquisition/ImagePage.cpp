#include "acquisition/ImagePage.h"

#include "acquisition/ChipImage.h"
#include "acquisition/ImageExport.h"
#include "acquisition/RowText.h"
#include "calibration/PixelCorrection.h"
#include "protocol/Catalogue.h"

namespace sorvain {
namespace {

bool IsLastRow(int row, int width) {
    return (width == 12 && row == 11) || (width == 24 && row == 23);
}

}  // namespace

ImagePage::ImagePage(ExchangeState& exchange, SensorState& sensor, AcquisitionState& acquisition,
                     InstrumentCommands& commands, ParamPage& params, MessageSink& messages,
                     ImagePageHost host)
    : m_exchange(exchange),
      m_sensor(sensor),
      m_acq(acquisition),
      m_commands(commands),
      m_params(params),
      m_messages(messages),
      m_host(std::move(host)) {}

void ImagePage::PublishControls() {
    ImageControls controls;
    controls.m_nGain = m_nGain;
    controls.m_nFrameSize = m_nFrameSize;
    controls.m_bPipeMode = m_bPipeMode;
    for (int n = 0; n < 4; ++n)
        controls.chanSelected[n] = m_sensor.g_bChanSelected[n] != 0;
    controls.chanEnabled = m_chanEnabled;
    controls.m_nContrastPos = m_nContrastPos;
    m_host.display.SetImageControls(controls);
}

bool ImagePage::PassCaptureGuards() {
    const char* refusal = nullptr;
    if (m_exchange.DeviceAttached == 0) {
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
    CaptureFrames();
}

void ImagePage::CreateImage() {
    m_acq.g_CellSizes = CellSizesFor(m_sensor.g_nChipsInstalled, m_host.screenDpi());
    m_image = CreateMemoryImage(m_sensor.g_nChipsInstalled, m_acq.g_CellSizes);
}

void ImagePage::CaptureFrames() {
    if (m_bPipeMode)
        m_commands.StartPipeline(m_nFrameSize != 0);
    m_acq.g_nCaptureChip = 0;
    CreateImage();
    m_params.UpdateSensorTemp();
    const int width = m_nFrameSize == 0 ? 12 : 24;
    RequestChipFrame(width);
    m_acq.g_bCaptureStarted = true;
    while (m_exchange.MoreRows == 0) {
        ++m_acq.g_nCaptureChip;
        if (RequestChipFrame(width) == 1) {
            DrawSelectedChips();
            Repaint();
            return;
        }
    }
    // The last exchange ended before its frame's last row: no further chip, nothing drawn.
}

int ImagePage::RequestChipFrame(int width) {
    const int k = m_acq.g_nCaptureChip;
    if (k >= 4 || k >= m_sensor.g_nChipsInstalled) {
        m_acq.g_bImageReady = true;
        m_acq.g_bCaptureStarted = true;
        return 1;
    }
    if (m_sensor.g_bChanSelected[k] == 0)
        return 0;
    m_commands.CaptureFrame(k, width == 24, m_sensor.g_bChannelRemap != 0);
    return 0;
}

void ImagePage::OnRowData() {
    const Packet& rx = m_exchange.RxData;
    const uint8_t type = rx[4];
    const uint8_t low = type & 0x0F;
    int row = rx[5];
    int first = 6;
    int width = m_acq.g_nFrameWidth;
    const int chip = m_exchange.ReplyChip;
    int correctionChip = chip;
    if (type == kTypeRemapped12 || type == kTypeRemapped24) {
        // Remapped rows always use the first chip's calibration.
        row = rx[6];
        first = 7;
        width = type == kTypeRemapped12 ? 12 : 24;
        correctionChip = 1;
    } else if (low == 0x1 || low == 0x2 || low == 0x3 || low == 0xC) {
        width = 12;
    } else if (low == 0x7 || low == 0x8 || low == 0xB) {
        width = 24;
    }
    // Rows that name no chip of the store, no row of a frame or no known width are dropped.
    if (chip < 1 || chip > 4 || row > 23 || (width != 12 && width != 24)) {
        m_exchange.RxData.fill(0);
        return;
    }
    m_acq.g_nFrameWidth = width;

    std::array<int32_t, kFrameColumns> values{};
    ChipFrame& frame = m_acq.g_FrameData[chip - 1];
    const CTrimStore* store = m_sensor.g_pTrimStore;
    const bool summing = m_acq.g_nKineticFrames != 0;
    // A frame cut short by a failed read must not count in the next frame's average.
    if (row == 0)
        m_acq.g_FrameSum[chip] = 0;
    for (int i = 0; i < width; ++i) {
        const uint8_t lb = rx[first + 2 * i];
        const uint8_t hb = rx[first + 2 * i + 1];
        int32_t code = 0;
        const int32_t v = store ? CorrectPixel(*store, i, hb, lb, width, correctionChip,
                                               m_sensor.g_bLowGain, code)
                                : 0;
        values[i] = v;
        m_acq.g_FrameSum[chip] += v;
        if (summing)
            frame[kKineticSumRow + row][i] += v;
        frame[row][i] = v;
    }

    const bool lastRow = IsLastRow(row, width);
    RowLine line;
    line.chip = chip;
    line.row = row;
    line.values = std::span<const int32_t>(values.data(), static_cast<size_t>(width));
    line.frameSum = m_acq.g_FrameSum[chip];
    line.chipsInstalled = m_sensor.g_nChipsInstalled;
    line.temperature = m_sensor.g_fSensorTemp;
    line.intTime = m_sensor.g_fIntTime[0];
    line.gain = m_nGain;
    line.kineticFrames = m_acq.g_nKineticFrames;
    line.kineticRunning = m_acq.g_bKineticRunning;
    // Only the capture-settings text of a frame's last row prints the time.
    if (lastRow)
        line.time = m_host.clock();
    m_line.clear();
    AppendRowLine(m_line, line, m_options.text);
    if (lastRow)
        m_acq.g_FrameSum[chip] = 0;

    AppendOutput(m_line);
    // Every finished frame reaches the disk, whichever chip it came from. Buffered lines meet
    // the disk only at the flush, so a full disk shows there rather than at the write.
    if (m_acq.g_bKineticRunning) {
        if (!m_acq.g_KineticFile.Write(m_line) || (lastRow && !m_acq.g_KineticFile.Flush()))
            ReportWriteFailure(m_acq.g_KineticFile);
    }
    if (m_acq.g_bLogActive) {
        if (!m_acq.g_LogFile.Write(m_line) || (lastRow && !m_acq.g_LogFile.Flush()))
            ReportWriteFailure(m_acq.g_LogFile);
    }
    m_exchange.RxData.fill(0);
}

void ImagePage::AppendOutput(std::string_view text) {
    m_strOutput += text;
    m_host.display.AppendOutput(text);
}

void ImagePage::ReportWriteFailure(DataFile& file) {
    m_messages.ShowMessage(MessageBox::Plain("Can't write to " + file.Path().string()));
    file.Close();
    if (&file == &m_acq.g_LogFile)
        m_acq.g_bLogActive = false;
    if (&file == &m_acq.g_KineticFile)
        m_acq.g_bKineticRunning = false;
}

void ImagePage::OnChannelBox(int n, bool checked) {
    if (n < 1 || n > 4)
        return;
    m_sensor.g_bChanSelected[n - 1] = checked ? 1 : 0;
    if (m_exchange.DeviceAttached == 1)
        m_params.SendChannelMask();
}

void ImagePage::OnGainRadio(int32_t gain) {
    m_nGain = gain == 0 ? 0 : 1;
    m_sensor.g_bLowGain = m_nGain == 0 ? 1 : 0;
    if (m_exchange.DeviceAttached == 1)
        m_params.SendGainSettings(m_sensor.g_bLowGain);
}

void ImagePage::OnFrameSizeRadio(int32_t frameSize) {
    m_nFrameSize = frameSize == 0 ? 0 : 1;
    m_sensor.g_nFrameSize = m_nFrameSize;
    if (m_exchange.DeviceAttached != 1)
        return;
    if (m_nFrameSize == 0)
        m_params.SendBinning();
    if (m_sensor.g_bChannelRemap != 0)
        m_params.ApplyChannelMap();
}

void ImagePage::OnPipelineMode(bool on) {
    m_bPipeMode = on;
}

void ImagePage::OnContrastReleased(int32_t position) {
    m_nContrastPos = position;
    m_sensor.g_nContrastDivisor = ContrastDivisor(position);
    RedrawImages();
}

void ImagePage::OnDisplayPropertiesOk(const DisplayOptions& options) {
    m_options = options;
    RedrawImages();
}

void ImagePage::DrawSelectedChips() {
    const int chips = m_sensor.ChipLoopCount();
    for (int j = 0; j < chips; ++j) {
        if (m_sensor.g_bChanSelected[j] == 0)
            continue;
        DrawChipImage(m_image, m_acq.g_CellSizes, j, m_acq.g_FrameData[j], m_nFrameSize,
                      m_sensor.g_nContrastDivisor, m_options.m_bVFlip[j]);
    }
}

void ImagePage::RedrawImages() {
    DrawSelectedChips();
    Repaint();
}

void ImagePage::Repaint() {
    if (!m_acq.g_bImageReady || m_image.empty())
        return;
    m_host.display.ShowImage(m_image,
                             PaintArea(m_image, m_acq.g_CellSizes, m_sensor.g_nChipsInstalled));
}

void ImagePage::StartKineticCapture() {
    if (!PassCaptureGuards())
        return;
    if (m_acq.g_nKineticFrames != 0) {
        m_messages.ShowMessage(MessageBox::Plain(kKineticBusyText));
        return;
    }
    DataFile& file = m_acq.g_KineticFile;
    if (!file.CreateNew(m_host.dataFolder / "KineticData",
                        "KineticFrameData_" + FormatTimeStamp(m_host.clock()), ".txt")) {
        m_messages.ShowMessage(MessageBox::Plain(file.Error()));
        return;
    }
    m_host.timer.StartKineticTimer(m_sensor.g_nKineticInterval * 1000);
    ++m_acq.g_nKineticFrames;
    m_acq.g_bKineticRunning = true;
    CaptureFrames();
}

void ImagePage::OnKineticTimer() {
    // A tick that was queued before the series ended has nothing to do.
    if (!m_acq.g_bCaptureStarted || m_acq.g_nKineticFrames == 0)
        return;
    ++m_acq.g_nKineticFrames;
    CaptureFrames();
    if (static_cast<uint32_t>(m_acq.g_nKineticFrames) >=
        static_cast<uint32_t>(m_sensor.g_nKineticMaxCount))
        FinishKinetic();
}

void ImagePage::StopKineticCapture() {
    // A running series always stops, even when the instrument has gone.
    if (m_acq.g_nKineticFrames != 0) {
        FinishKinetic();
        return;
    }
    PassCaptureGuards();
}

void ImagePage::FinishKinetic() {
    m_host.timer.StopKineticTimer();
    const int chips = m_sensor.ChipLoopCount();
    for (int j = 0; j < chips; ++j)
        WriteKineticAverage(j);
    // The series file is closed with the last chip's block; make sure of it whatever the count.
    m_acq.g_KineticFile.Close();
    m_acq.g_bKineticRunning = false;
    DrawSelectedChips();
    Repaint();
    m_acq.g_nKineticFrames = 0;
}

void ImagePage::WriteKineticAverage(int j) {
    if (j < 0 || j > 3)
        return;
    const auto n = static_cast<uint32_t>(m_acq.g_nKineticFrames);
    const int width = FrameWidthFor(m_nFrameSize);
    ChipFrame& frame = m_acq.g_FrameData[j];
    // Only the averages count; a frame cut short leaves a partial sum behind.
    int64_t sum = 0;
    for (int r = 0; r < width; ++r) {
        for (int k = 0; k < width; ++k) {
            const auto a = static_cast<int32_t>(
                static_cast<uint32_t>(frame[kKineticSumRow + r][k]) / (n == 0 ? 1 : n));
            frame[r][k] = a;
            sum += a;
        }
    }
    std::string block;
    AppendKineticAverageBlock(block, j, frame, m_nFrameSize, sum / (width * width));
    m_acq.g_FrameSum[j + 1] = 0;
    AppendOutput(block + "\r\n");
    if (m_acq.g_bKineticRunning &&
        (!m_acq.g_KineticFile.Write(block) || !m_acq.g_KineticFile.Flush()))
        ReportWriteFailure(m_acq.g_KineticFile);
    if (j == m_sensor.g_nChipsInstalled - 1) {
        m_acq.g_KineticFile.Close();
        m_acq.g_bKineticRunning = false;
    }
    for (int r = kKineticSumRow; r < kFrameStoreRows; ++r)
        frame[r].fill(0);
}

void ImagePage::OnLogEnable(bool on) {
    if (!on) {
        // Rows of a frame cut short meet the disk only here.
        if (m_acq.g_bLogActive && !m_acq.g_LogFile.Close())
            ReportWriteFailure(m_acq.g_LogFile);
        m_acq.g_bLogActive = false;
        return;
    }
    DataFile& file = m_acq.g_LogFile;
    if (!file.CreateNew(m_host.dataFolder / "LogData",
                        "FrameDataLog_" + FormatTimeStamp(m_host.clock()), ".txt")) {
        m_messages.ShowMessage(MessageBox::Plain(file.Error()));
        return;
    }
    m_acq.g_bLogActive = true;
}

void ImagePage::ClearBuffer() {
    m_strOutput.clear();
    m_host.display.ClearOutput();
}

void ImagePage::SaveImage(const std::filesystem::path& path) {
    // Before the first capture there is nothing to save.
    if (!m_acq.g_bImageReady || m_image.empty())
        return;
    const ImageSaveResult result = SaveImageFile(
        path, m_image, PaintArea(m_image, m_acq.g_CellSizes, m_sensor.g_nChipsInstalled));
    if (result.status != ImageSaveStatus::Saved && !result.message.empty())
        m_messages.ShowMessage(MessageBox::Plain(result.message));
}

}  // namespace sorvain
