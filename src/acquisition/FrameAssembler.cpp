#include "acquisition/FrameAssembler.h"

#include <algorithm>

#include "calibration/PixelCorrection.h"

namespace sorvain {
namespace {

bool IsLastRow(int row, int width) {
    return (width == 12 && row == 11) || (width == 24 && row == 23);
}

}  // namespace

EventTime Now() {
    return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

FrameAssembler::FrameAssembler(SensorState& sensor, AcquisitionState& acquisition)
    : m_sensor(sensor), m_acq(acquisition) {}

void FrameAssembler::AddListener(FrameListener& listener) {
    m_listeners.push_back(&listener);
}

void FrameAssembler::RemoveListener(FrameListener& listener) {
    std::erase(m_listeners, &listener);
}

void FrameAssembler::ReadSettings() {
    m_settings.chipsInstalled = m_sensor.g_nChipsInstalled;
    m_settings.intTime = m_sensor.g_fIntTime;
    m_settings.lowGain = m_sensor.g_bLowGain;
    m_settings.frameSizeRadio = m_sensor.g_nFrameSize;
    m_settings.binning = m_sensor.g_nTxBin;
    m_settings.temperature = m_sensor.g_fSensorTemp;
    m_settings.seriesFrame = m_acq.g_nKineticFrames;
    m_settings.seriesRunning = m_acq.g_bKineticRunning;
    m_settings.remap = m_sensor.g_bChannelRemap != 0;
}

void FrameAssembler::OnRowReply(const RowReply& reply) {
    const int chip = reply.chip;
    const int row = reply.row;
    // A type that does not tell its width continues the previous row's frame.
    const int width = reply.width != 0 ? reply.width : m_acq.g_nFrameWidth;
    // Rows that name no chip of the store, no row of a frame or no known width are dropped.
    if (chip < 1 || chip > 4 || row < 0 || row > 23 || (width != 12 && width != 24))
        return;
    m_acq.g_nFrameWidth = width;
    ReadSettings();

    if (row == 0) {
        // A frame cut short by a failed read must not count in the next frame's average.
        m_acq.g_FrameSum[chip] = 0;
        Tell(FrameBegun{chip, width, reply.remapped, m_settings, Now()},
             &FrameListener::OnFrameBegun);
    }

    // Remapped rows always use the first chip's calibration.
    const int correctionChip = reply.remapped ? 1 : chip;
    std::array<int32_t, kFrameColumns> values{};
    std::array<int32_t, kFrameColumns> codes{};
    if (const CTrimStore* store = m_sensor.g_pTrimStore)
        CorrectRow(*store, reply.raw, width, correctionChip, m_sensor.g_bLowGain, values, codes);

    ChipFrame& frame = m_acq.g_FrameData[chip - 1];
    const bool summing = m_acq.g_nKineticFrames != 0;
    int64_t& sum = m_acq.g_FrameSum[chip];
    for (int i = 0; i < width; ++i) {
        sum += values[i];
        if (summing)
            frame[kKineticSumRow + row][i] += values[i];
        frame[row][i] = values[i];
    }

    const bool lastRow = IsLastRow(row, width);
    const auto n = static_cast<size_t>(width);
    Tell(RowEvent{chip, row, width, lastRow, std::span(reply.raw).first(2 * n),
                  std::span<const int32_t>(values).first(n),
                  std::span<const int32_t>(codes).first(n), sum, m_settings, ++m_sequence},
         &FrameListener::OnRow);
    if (lastRow) {
        Tell(FrameFinished{chip, width, frame, sum, sum / (width * width), m_settings.temperature,
                           true, m_settings, Now()},
             &FrameListener::OnFrameFinished);
        sum = 0;
    }
}

void FrameAssembler::BeginCapture() {
    Tell(CaptureBegun{m_sensor.g_nChipsInstalled}, &FrameListener::OnCaptureBegun);
}

void FrameAssembler::RequestingChip(const ChipRequested& event) {
    Tell(event, &FrameListener::OnChipRequested);
}

void FrameAssembler::FinishCapture(bool allChipsAnswered) {
    Tell(CaptureFinished{allChipsAnswered}, &FrameListener::OnCaptureFinished);
}

void FrameAssembler::BeginSeries(int32_t intervalMs, int32_t maxCount) {
    Tell(SeriesBegun{intervalMs, maxCount, Now()}, &FrameListener::OnSeriesBegun);
}

void FrameAssembler::FinishSeries() {
    const auto n = static_cast<uint32_t>(m_acq.g_nKineticFrames);
    const int width = FrameWidthFor(m_sensor.g_nFrameSize);
    const int chips = m_sensor.ChipLoopCount();
    SeriesFinished event{chips, width, m_acq.g_nKineticFrames, m_acq.g_FrameData, {}};
    for (int j = 0; j < chips; ++j) {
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
        event.frameAverages[j] = sum / (width * width);
        m_acq.g_FrameSum[j + 1] = 0;
    }
    Tell(event, &FrameListener::OnSeriesFinished);
    for (int j = 0; j < chips; ++j)
        for (int r = kKineticSumRow; r < kFrameStoreRows; ++r)
            m_acq.g_FrameData[j][r].fill(0);
}

}  // namespace sorvain
