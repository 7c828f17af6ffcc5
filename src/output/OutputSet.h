#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/FrameEvents.h"
#include "output/OutputModule.h"

namespace sorvain {

// An output a front end asks for: its kind's id and the file to write.
struct OutputRequest {
    std::string id;
    std::filesystem::path path;
};

// The data outputs open for one run: made when the run opens, told every frame event, closed
// and forgotten when it ends, so that none keeps anything of a run it is no longer part of.
class OutputSet : public FrameListener {
  public:
    OutputSet(MessageSink& messages, int32_t& failures)
        : m_messages(messages), m_failures(failures) {}
    ~OutputSet() override { Close(); }

    // Opens each requested output for a run like run (its path replaced by the request's). An
    // output that cannot be made is reported and left out; the others go on. False when an id
    // names no output.
    bool Open(const std::vector<OutputRequest>& requests, const OutputRun& run);
    // Puts the files in place; the paths written are kept for Written().
    void Close();
    bool IsOpen() const { return !m_open.empty(); }
    const std::vector<std::filesystem::path>& Written() const { return m_written; }

    void OnCaptureBegun(const CaptureBegun& event) override;
    void OnFrameBegun(const FrameBegun& event) override;
    void OnRow(const RowEvent& event) override;
    void OnFrameFinished(const ChipFrameValue& event) override;
    void OnChipRequested(const ChipRequested& event) override;
    void OnCaptureFinished(const CaptureFinished& event) override;
    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnSeriesFinished(const SeriesFinished& event) override;

  private:
    template <typename Event, typename Handler>
    void Tell(const Event& event, Handler handler) {
        for (const auto& output : m_open)
            (output.get()->*handler)(event);
    }

    MessageSink& m_messages;
    int32_t& m_failures;
    std::vector<std::unique_ptr<OutputModule>> m_open;
    std::vector<std::filesystem::path> m_written;
};

}  // namespace sorvain
