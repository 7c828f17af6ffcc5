#pragma once

#include <array>
#include <string>
#include <vector>

#include "acquisition/AcquisitionState.h"
#include "acquisition/FrameEvents.h"
#include "acquisition/SeriesStatistics.h"
#include "protocol/MessageSink.h"
#include "protocol/Replies.h"
#include "sensor/SensorState.h"

namespace sorvain {

// Turns row replies into frames: checks each row, corrects it with the chip's trim, stores it
// in the frame store, keeps the sums, and tells every listener.
class FrameAssembler {
  public:
    // Every event goes to out, the session's frame hub.
    FrameAssembler(SensorState& sensor, AcquisitionState& acquisition, MessageSink& messages,
                   FrameListener& out);
    // While set, every event goes to this listener alone, so that trial frames reach no output.
    void DivertTo(FrameListener* only) { m_divertedTo = only; }

    void OnRowReply(const RowReply& reply);

    void BeginCapture();
    void RequestingChip(const ChipRequested& event);
    void FinishCapture(bool allChipsAnswered);
    // Takes the frames of the capture that runs back out of the series sums, for a capture a
    // stop cut short: every chip's average then covers the same captures.
    void DropCaptureFromSeries();
    void BeginSeries(int32_t intervalMs, int32_t maxCount);
    // Turns the series sums into per-pixel averages, kept in rows 0..N-1 of the store, and tells.
    void FinishSeries();

  private:
    template <typename Event, typename Handler>
    void Tell(const Event& event, Handler handler) {
        FrameListener& to = m_divertedTo != nullptr ? *m_divertedTo : m_out;
        (to.*handler)(event);
    }
    void ReadSettings();
    void BeginFrame(int chip, int width);
    void FinishFrame(int chip);
    // A chip asked for whose replies were all unusable gave no frame at all: that is said too.
    void CheckRequestAnswered();
    void NoteIncomplete(int chip, int rows, int width);
    // A chip asked for that sent no usable row still gives its frame: empty and incomplete.
    void FinishUnanswered(int chip);

    // The frame each chip is sending now.
    struct Progress {
        bool open = false;
        int nextRow = 0;
        bool inOrder = true;
        ChipFrameValue frame;
    };

    SensorState& m_sensor;
    AcquisitionState& m_acq;
    MessageSink& m_messages;
    std::array<Progress, 5> m_progress{};  // by chip number 1..4
    std::string m_incomplete;              // chips whose frame fell short in this capture
    // By chip number: whether its frame of this capture was added to the series sums.
    std::array<bool, 5> m_summedThisCapture{};
    SeriesStatistics m_statistics;
    std::array<PixelGrid<int32_t>, 4> m_seriesAverages{};
    int m_requestedChip = 0;  // 0: none asked for since the last check
    int m_rowsSinceRequest = 0;
    int m_droppedSinceRequest = 0;
    FrameListener& m_out;
    FrameListener* m_divertedTo = nullptr;
    FrameSettings m_settings;
    uint64_t m_sequence = 0;
};

// The settings a frame taken now would carry.
FrameSettings SettingsInForce(const SensorState& sensor, const AcquisitionState& acquisition);

// The time now on both clocks.
EventTime Now();

}  // namespace sorvain
