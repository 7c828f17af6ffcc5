/*
 * Opens the data outputs of a run, passes frame events on to them and closes them. Open fills
 * m_open, Tell walks it for an event, and Close empties it after collecting the paths into
 * m_written, which stays readable until the next Open.
 */
#include "output/OutputSet.h"

#include "output/PendingFile.h"

namespace sorvain {

bool OutputSet::Open(const std::vector<OutputRequest>& requests, const OutputRun& run) {
    // A run still open is ended before the list is cleared; in the other order its paths would
    // show up among the new run's.
    Close();
    m_written.clear();
    bool known = true;
    for (const OutputRequest& request : requests) {
        const OutputKind* kind = FindOutputKind(request.id);
        if (kind == nullptr) {
            // The remaining requests are still opened; the unknown id shows only in the result.
            known = false;
            continue;
        }
        // A killed run's frames under a partial name are named and left alone.
        for (const std::filesystem::path& file : kind->files(request.path, run.series))
            for (const std::filesystem::path& left : PartialFilesBeside(file))
                m_messages.ShowMessage(MessageBox::Warning(
                    "Partial file of an earlier run left as it was: " + left.string()));
        std::unique_ptr<OutputModule> output = kind->make(m_messages, m_failures);
        OutputRun own = run;
        own.path = request.path;
        if (output->Open(own))
            m_open.push_back(std::move(output));
    }
    return known;
}

// Written() is asked after Close() because that is when files are put in place. A second call
// finds m_open empty and keeps m_written.
void OutputSet::Close() {
    for (const auto& output : m_open) {
        output->Close();
        for (const std::filesystem::path& path : output->Written())
            m_written.push_back(path);
    }
    m_open.clear();
}

void OutputSet::OnCaptureBegun(const CaptureBegun& e) {
    Tell(e, &FrameListener::OnCaptureBegun);
}
void OutputSet::OnFrameBegun(const FrameBegun& e) {
    Tell(e, &FrameListener::OnFrameBegun);
}
void OutputSet::OnRow(const RowEvent& e) {
    Tell(e, &FrameListener::OnRow);
}
void OutputSet::OnFrameFinished(const ChipFrameValue& e) {
    Tell(e, &FrameListener::OnFrameFinished);
}
void OutputSet::OnChipRequested(const ChipRequested& e) {
    Tell(e, &FrameListener::OnChipRequested);
}
void OutputSet::OnCaptureFinished(const CaptureFinished& e) {
    Tell(e, &FrameListener::OnCaptureFinished);
}
void OutputSet::OnSeriesBegun(const SeriesBegun& e) {
    Tell(e, &FrameListener::OnSeriesBegun);
}
void OutputSet::OnSeriesFinished(const SeriesFinished& e) {
    Tell(e, &FrameListener::OnSeriesFinished);
}

}  // namespace sorvain
