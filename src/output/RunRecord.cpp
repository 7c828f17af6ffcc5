/*
 * Keeps the account of one data file's run and guards the writing of that file. Open or Begin
 * starts the account, the frame events then fill it, and Lines and EndLines turn it into text at
 * any point. Open and Write pass a file error on to Fail, which marks this record and reports the
 * error.
 */
#include "output/RunRecord.h"

#include "output/OutputModule.h"
#include "output/PendingFile.h"

namespace sorvain {

void RunRecord::Begin(RunInfo info, RunRequest request, const FrameSettings& settings,
                      EventTime start) {
    m_info = std::move(info);
    m_request = request;
    // The flag and the counts start afresh for each file, but m_failures does not: it refers to a
    // counter owned outside the record.
    m_failed = false;
    m_capture = 0;
    m_frames = 0;
    m_complete = 0;
    m_delivered = {};
    m_start = start;
    m_settings = settings;
    m_settingsFromFrame = false;
}

bool RunRecord::Open(PendingFile& file, const OutputRun& run) {
    // Must come before the file is opened: Begin clears m_failed, and would wipe out a failure
    // recorded by Open.
    Begin(run.info, run.request, run.settings, run.start);
    std::string error;
    if (file.Open(run.path, run.replace, error))
        return true;
    Fail(error);
    return false;
}

bool RunRecord::Write(PendingFile& file, std::string_view text) {
    // A file that is not open gives false without a message or a count, so callers may go on
    // writing after a failed Open.
    if (!file.IsOpen())
        return false;
    std::string error;
    if (file.Write(text, error))
        return true;
    file.Discard();
    Fail(error);
    return false;
}

void RunRecord::OnSeriesBegun(const SeriesBegun& event) {
    // What the front end asked for holds over the series' own settings it replaced.
    if (!m_request.count)
        m_request.count = event.maxCount;
    if (!m_request.intervalMs)
        m_request.intervalMs = event.intervalMs;
}

void RunRecord::OnFrameBegun(const FrameBegun& event) {
    // The first frame's settings are the ones its data were taken with.
    if (!m_settingsFromFrame)
        m_settings = event.settings;
    m_settingsFromFrame = true;
}

void RunRecord::OnFrameFinished(const ChipFrameValue& frame) {
    ++m_frames;
    m_complete += frame.complete ? 1 : 0;
    // One row is enough to count as delivered, so a chip can be listed although none of its frames
    // was complete.
    if (frame.rows > 0)
        m_delivered[static_cast<size_t>(frame.chip - 1)] = true;
}

std::vector<std::string> RunRecord::Lines() const {
    // Before the first frame this gives the settings passed to Begin, afterwards those of that
    // frame, so the text can differ between two calls.
    return RunInfoLines(m_info, m_request, m_settings, m_start.wall);
}

std::vector<std::string> RunRecord::EndLines() const {
    std::string chips;
    for (size_t i = 0; i < m_delivered.size(); ++i)
        if (m_delivered[i])
            chips += (chips.empty() ? "" : " ") + std::to_string(i + 1);
    return {
        "captures: " + std::to_string(m_capture),
        "chip frames: " + std::to_string(m_frames) + ", complete: " + std::to_string(m_complete),
        "chips that delivered frames: " + chips};
}

void RunRecord::Fail(const std::string& text) {
    m_failed = true;
    ++m_failures;
    m_messages.ShowMessage(MessageBox::Plain(text));
}

}  // namespace sorvain
