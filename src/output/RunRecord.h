#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "output/RunInfo.h"
#include "protocol/MessageSink.h"

namespace sorvain {

struct OutputRun;
class PendingFile;

// What a data file keeps of its run as the frame events pass: the run's circumstances, the
// capture count, the start, the first frame's settings and which chips delivered frames. A
// failure of the file is reported and counted with the program's other write failures.
class RunRecord {
  public:
    RunRecord(MessageSink& messages, int32_t& failures)
        : m_messages(messages), m_failures(failures) {}

    // Starts the record of a new file's run, with the settings in force as it opens.
    void Begin(RunInfo info, RunRequest request, const FrameSettings& settings, EventTime start);

    void OnCaptureBegun() { ++m_capture; }
    void OnSeriesBegun(const SeriesBegun& event);
    void OnFrameBegun(const FrameBegun& event);
    void OnFrameFinished(const ChipFrameValue& frame);

    // "key: value" lines of the run.
    std::vector<std::string> Lines() const;
    // The closing lines: frames taken, complete, and the chips that delivered.
    std::vector<std::string> EndLines() const;
    int Capture() const { return m_capture; }
    const EventTime& Start() const { return m_start; }
    const FrameSettings& Settings() const { return m_settings; }
    int Frames() const { return m_frames; }
    const RunRequest& Request() const { return m_request; }

    void Fail(const std::string& text);
    bool Failed() const { return m_failed; }

    // Begins the record of run and opens its file; false, the failure recorded, when the file
    // cannot be made.
    bool Open(PendingFile& file, const OutputRun& run);
    // Writes to the open file. A write that fails gives the partial file up (the earlier file
    // stays as it was) and records the failure.
    bool Write(PendingFile& file, std::string_view text);

  private:
    MessageSink& m_messages;
    int32_t& m_failures;
    RunInfo m_info;
    RunRequest m_request;
    bool m_failed = false;
    int m_capture = 0;
    int m_frames = 0;
    int m_complete = 0;
    std::array<bool, 4> m_delivered{};
    EventTime m_start;
    FrameSettings m_settings;
    bool m_settingsFromFrame = false;
};

}  // namespace sorvain
