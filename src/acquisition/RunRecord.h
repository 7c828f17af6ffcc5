#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "acquisition/RunInfo.h"
#include "protocol/MessageSink.h"

namespace sorvain {

// What a data file keeps of its run as the frame events pass: the run's circumstances, the
// capture count, the start and the first frame's settings. A failure of the file is reported and
// counted with the program's other write failures.
class RunRecord {
  public:
    RunRecord(MessageSink& messages, int32_t& failures)
        : m_messages(messages), m_failures(failures) {}

    // Starts the record of a new file's run.
    void Begin(RunInfo info);

    void OnCaptureBegun() { ++m_capture; }
    void OnSeriesBegun(const SeriesBegun& event);
    void OnFrameBegun(const FrameBegun& event);

    // "key: value" lines of the run; none before its first frame began.
    std::vector<std::string> Lines() const;
    int Capture() const { return m_capture; }
    // Set once the run or its first frame began.
    const std::optional<EventTime>& Start() const { return m_start; }

    void Fail(const std::string& text);
    bool Failed() const { return m_failed; }

  private:
    MessageSink& m_messages;
    int32_t& m_failures;
    RunInfo m_info;
    bool m_failed = false;
    int m_capture = 0;
    std::optional<EventTime> m_start;
    std::optional<FrameSettings> m_firstSettings;
};

}  // namespace sorvain
