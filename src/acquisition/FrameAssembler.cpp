/*
 * Builds one frame per chip out of single row replies and reports each step to a listener.
 * OnRowReply opens a chip's frame, corrects and stores each row, and closes the frame at the last
 * one; RequestingChip and FinishCapture deal with requests and frames that were left unanswered or
 * short. Only complete frames reach the series sums, which BeginSeries clears and FinishSeries
 * divides. In the shared AcquisitionState, g_FrameSum is indexed by chip number 1..4, but
 * g_FrameData, g_KineticSums and g_nKineticComplete by chip number minus one.
 */
#include "acquisition/FrameAssembler.h"

#include <algorithm>

#include "acquisition/PixelRule.h"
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

FrameAssembler::FrameAssembler(SensorState& sensor, AcquisitionState& acquisition,
                               MessageSink& messages, FrameListener& out)
    : m_sensor(sensor), m_acq(acquisition), m_messages(messages), m_out(out) {}

FrameSettings SettingsInForce(const SensorState& sensor, const AcquisitionState& acquisition) {
    FrameSettings s;
    s.chipsInstalled = sensor.g_nChipsInstalled;
    s.intTime = sensor.g_fIntTime;
    s.lowGain = sensor.g_bLowGain;
    s.frameSizeRadio = sensor.g_nFrameSize;
    s.binning = sensor.g_nTxBin;
    s.temperature = sensor.g_fSensorTemp;
    s.seriesFrame = acquisition.g_nKineticFrames;
    s.seriesRunning = acquisition.g_bKineticRunning;
    s.remap = sensor.g_bChannelRemap != 0;
    for (size_t i = 0; i < 4; ++i)
        s.channels[i] = sensor.g_bChanSelected[i] != 0;
    return s;
}

void FrameAssembler::ReadSettings() {
    m_settings = SettingsInForce(m_sensor, m_acq);
}

void FrameAssembler::OnRowReply(const RowReply& reply) {
    const int chip = reply.chip;
    const int row = reply.row;
    // A type that does not tell its width continues the previous row's frame.
    const int width = reply.width != 0 ? reply.width : m_acq.g_nFrameWidth;
    // Rows that name no chip of the store, no row of a frame or no known width are dropped.
    if (chip < 1 || chip > 4 || row < 0 || row > 23 || (width != 12 && width != 24)) {
        ++m_droppedSinceRequest;
        return;
    }
    ++m_rowsSinceRequest;
    m_acq.g_nFrameWidth = width;
    // Must come before BeginFrame, which copies m_settings into the new frame. The frame then
    // keeps its first row's settings, while each RowEvent shows the current ones.
    ReadSettings();

    Progress& p = m_progress[chip];
    // A first row starts a frame; so does a chip's row when its first row went missing, so that
    // the row is never taken for a part of another chip's frame.
    const bool frameStart = row == 0 || !p.open || p.frame.width != width;
    if (frameStart) {
        // The old frame ends first, because FinishFrame still needs the sum and the pixels that
        // BeginFrame clears.
        if (p.open)
            FinishFrame(chip);
        BeginFrame(chip, width);
    }
    ChipFrameValue& value = p.frame;
    // Once false, this stays false until the next BeginFrame. After rows 0 and 1, nextRow is 2, so
    // if row 3 arrives the frame can no longer be complete, even when the later rows follow on.
    p.inOrder = p.inOrder && row == p.nextRow;
    p.nextRow = row + 1;
    ++value.rows;

    // Remapped rows always use the first chip's calibration.
    const int correctionChip = reply.remapped ? 1 : chip;
    std::array<int32_t, kFrameColumns> values{};
    std::array<int32_t, kFrameColumns> codes{};
    // Without a trim store the row still counts and keeps its raw words, but its values and codes
    // stay 0.
    if (const CTrimStore* store = m_sensor.g_pTrimStore)
        CorrectRow(*store, reply.raw, width, correctionChip, m_sensor.g_bLowGain, values, codes);

    ChipFrame& frame = m_acq.g_FrameData[chip - 1];
    int64_t& sum = m_acq.g_FrameSum[chip];
    for (int i = 0; i < width; ++i) {
        sum += values[i];
        frame[row][i] = values[i];
        value.values[row][i] = values[i];
        value.codes[row][i] = static_cast<uint8_t>(codes[i]);
        // The low byte comes first: 0x34 then 0x12 gives 0x1234.
        value.raw[row][i] = static_cast<uint16_t>(reply.raw[2 * i + 1] << 8 | reply.raw[2 * i]);
    }

    const bool lastRow = IsLastRow(row, width);
    const bool complete = lastRow && p.inOrder && value.rows == width;
    const auto n = static_cast<size_t>(width);
    // The spans point at the reply and at local arrays, so a listener must copy what it wants to
    // keep. The first row gets sequence 1, which leaves 0 to mean no row. FinishFrame comes later,
    // so the last row is heard before its frame's end.
    Tell(RowEvent{chip, row, width, lastRow, complete, frameStart,
                  std::span(reply.raw).first(2 * n), std::span<const int32_t>(values).first(n),
                  std::span<const int32_t>(codes).first(n), sum, m_settings, ++m_sequence},
         &FrameListener::OnRow);
    if (lastRow)
        FinishFrame(chip);
}

void FrameAssembler::BeginFrame(int chip, int width) {
    Progress& p = m_progress[chip];
    p.open = true;
    p.nextRow = 0;
    p.inOrder = true;
    p.frame = ChipFrameValue{};
    p.frame.chip = chip;
    p.frame.width = width;
    p.frame.settings = m_settings;
    p.frame.begun = Now();
    // A frame cut short must not count in the next frame's average, nor leave its rows behind.
    m_acq.g_FrameSum[chip] = 0;
    ChipFrame& frame = m_acq.g_FrameData[chip - 1];
    for (int r = 0; r < width; ++r)
        frame[r].fill(0);
    Tell(FrameBegun{chip, width, m_settings, p.frame.begun}, &FrameListener::OnFrameBegun);
}

// Closes the frame but leaves p.frame and the store filled, because DropCaptureFromSeries may have
// to subtract the same frame later.
void FrameAssembler::FinishFrame(int chip) {
    Progress& p = m_progress[chip];
    p.open = false;
    ChipFrameValue& value = p.frame;
    const int width = value.width;
    value.complete = p.inOrder && value.rows == width;
    value.sum = m_acq.g_FrameSum[chip];
    value.finished = Now();
    for (int r = 0; r < width; ++r) {
        for (int k = 0; k < width; ++k) {
            value.saturated += IsSaturated(value.raw[r][k]) ? 1 : 0;
            value.flagged += IsFlagged(value.codes[r][k]) ? 1 : 0;
        }
    }
    if (value.complete) {
        // The integer average drops the fraction that mean keeps: a sum of 1000 over 144 pixels
        // gives 6 and about 6.94.
        value.average = value.sum / value.Pixels();
        value.mean = static_cast<double>(value.sum) / value.Pixels();
    }
    const ChipFrame& frame = m_acq.g_FrameData[chip - 1];
    // This class only reads g_nKineticFrames, so it must be nonzero before a series' first frame
    // finishes, or that frame is missing from the sums.
    if (value.complete && m_acq.g_nKineticFrames != 0) {
        auto& sums = m_acq.g_KineticSums[chip - 1];
        for (int r = 0; r < width; ++r)
            for (int k = 0; k < width; ++k)
                sums[r][k] += frame[r][k];
        ++m_acq.g_nKineticComplete[chip - 1];
        m_statistics.Add(value);
        m_summedThisCapture[chip] = true;
    }
    if (!value.complete)
        NoteIncomplete(chip, value.rows, width);
    Tell(value, &FrameListener::OnFrameFinished);
    m_acq.g_FrameSum[chip] = 0;
}

// Runs an empty frame through the usual path: listeners hear its begin and its end, and 0 rows
// against the expected width makes it incomplete.
void FrameAssembler::FinishUnanswered(int chip) {
    ReadSettings();
    BeginFrame(chip, FrameWidthFor(m_sensor.g_nFrameSize));
    FinishFrame(chip);
}

void FrameAssembler::BeginCapture() {
    m_incomplete.clear();
    m_summedThisCapture = {};
    Tell(CaptureBegun{m_sensor.g_nChipsInstalled}, &FrameListener::OnCaptureBegun);
}

void FrameAssembler::RequestingChip(const ChipRequested& event) {
    // Comes first because it judges the previous chip by the row counter that is reset just below.
    // The last chip of a capture is judged in FinishCapture.
    CheckRequestAnswered();
    m_requestedChip = event.chip;
    m_rowsSinceRequest = 0;
    m_droppedSinceRequest = 0;
    Tell(event, &FrameListener::OnChipRequested);
}

void FrameAssembler::NoteIncomplete(int chip, int rows, int width) {
    ++m_acq.g_nIncompleteFrames;
    // Grows into one list, such as "chip 1 (7 of 12 rows), chip 3 (0 of 12 rows)".
    m_incomplete += (m_incomplete.empty() ? "" : ", ") + std::string("chip ") +
                    std::to_string(chip) + " (" + std::to_string(rows) + " of " +
                    std::to_string(width) + " rows)";
}

void FrameAssembler::CheckRequestAnswered() {
    if (m_requestedChip != 0 && m_rowsSinceRequest == 0)
        FinishUnanswered(m_requestedChip);
    m_requestedChip = 0;
}

void FrameAssembler::FinishCapture(bool allChipsAnswered) {
    CheckRequestAnswered();
    // A frame whose exchange ended before its last row ends here, short.
    for (int chip = 1; chip <= 4; ++chip)
        if (m_progress[chip].open)
            FinishFrame(chip);
    if (!m_incomplete.empty()) {
        m_messages.ShowMessage(
            MessageBox::Plain("Incomplete frames, left out of every average: " + m_incomplete));
        m_incomplete.clear();
    }
    Tell(CaptureFinished{allChipsAnswered}, &FrameListener::OnCaptureFinished);
}

// Call it before the next BeginCapture, which clears the flags that tell which chips to take out.
void FrameAssembler::DropCaptureFromSeries() {
    for (int chip = 1; chip <= 4; ++chip) {
        if (!m_summedThisCapture[chip])
            continue;
        const ChipFrameValue& value = m_progress[chip].frame;
        const int width = value.width;
        m_statistics.Remove(value);
        // The store still holds the frame that was added: it is the chip's last.
        auto& sums = m_acq.g_KineticSums[chip - 1];
        const ChipFrame& frame = m_acq.g_FrameData[chip - 1];
        for (int r = 0; r < width; ++r)
            for (int k = 0; k < width; ++k)
                sums[r][k] -= frame[r][k];
        --m_acq.g_nKineticComplete[chip - 1];
    }
    m_summedThisCapture = {};
}

void FrameAssembler::BeginSeries(int32_t intervalMs, int32_t maxCount) {
    m_acq.g_KineticSums = {};
    m_acq.g_nKineticComplete = {};
    m_statistics.Clear();
    Tell(SeriesBegun{intervalMs, maxCount, Now()}, &FrameListener::OnSeriesBegun);
}

void FrameAssembler::FinishSeries() {
    const int width = FrameWidthFor(m_sensor.g_nFrameSize);
    const int chips = m_sensor.ChipLoopCount();
    m_seriesAverages = {};
    // The event refers to m_seriesAverages and m_statistics instead of holding copies, so the
    // averages filled in below reach the listeners, and the statistics may be cleared only after
    // Tell.
    SeriesFinished event{chips, width, m_acq.g_nKineticFrames, m_seriesAverages, {}, m_statistics};
    for (int j = 0; j < chips; ++j) {
        ChipFrame& frame = m_acq.g_FrameData[j];
        const auto& sums = m_acq.g_KineticSums[j];
        // Only complete frames count, each chip over its own.
        const int64_t n = std::max(m_acq.g_nKineticComplete[j], 1);
        int64_t sum = 0;
        for (int r = 0; r < width; ++r) {
            for (int k = 0; k < width; ++k) {
                // n is at least 1, so a chip without a complete frame gets zeros, not a division
                // by zero.
                const auto a = static_cast<int32_t>(sums[r][k] / n);
                frame[r][k] = a;
                m_seriesAverages[j][r][k] = a;
                sum += a;
            }
        }
        // Averages the already truncated pixels: if every pixel sums to 8 over 3 frames, each
        // gives 2 and so does the frame, while the exact mean is about 2.67.
        event.frameAverages[j] = sum / (width * width);
        m_acq.g_FrameSum[j + 1] = 0;
    }
    Tell(event, &FrameListener::OnSeriesFinished);
    m_acq.g_KineticSums = {};
    m_acq.g_nKineticComplete = {};
    m_statistics.Clear();
}

}  // namespace sorvain
