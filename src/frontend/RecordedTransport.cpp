/*
 * Copies to text files the reports that pass through the transport it wraps. That transport acts
 * first and its result decides what RecordFiles writes, so a refused write leaves no line.
 * RecordFiles must be open and have its command set before the RecordedTransport is built, as the
 * constructor writes the replies header at once. It is held by shared pointer, so whoever else
 * holds it can still close the files and ask for failures after the transport is gone.
 */
#include "frontend/RecordedTransport.h"

#include <algorithm>
#include <cstdio>

#include "output/RunInfo.h"
#include "protocol/ReplyScript.h"

namespace sorvain {
namespace {

// The 64 bytes after the report id.
Packet ReportBytes(std::span<const uint8_t> report) {
    // Zero-filled first, so a short report is padded: 9 bytes give 8 copied and the rest zero, and
    // an empty one gives all zeros.
    Packet packet{};
    if (report.size() > 1)
        std::copy_n(report.begin() + 1, std::min(packet.size(), report.size() - 1), packet.begin());
    return packet;
}

}  // namespace

bool RecordFiles::Open(const RecordTargets& targets, std::string& error) {
    // Both clocks are read together: the wall time goes into the header, while Elapsed counts from
    // the steady one, which a change of the system time does not move.
    m_wallStart = std::chrono::system_clock::now();
    m_start = std::chrono::steady_clock::now();
    std::string failure;
    for (const auto& [name, file] :
         {std::pair{&targets.sent, &m_sent}, std::pair{&targets.replies, &m_replies}}) {
        if (!name->empty() && !file->Open(*name)) {
            failure = file->Failure();
            break;
        }
    }
    // Both records in one file would interleave into one that neither could be read from.
    if (failure.empty() && m_sent.IsSameFile(m_replies))
        failure = "can't write " + targets.replies + ": it is the --record file too";
    if (failure.empty())
        return true;
    error = failure;
    // Either file may have opened before the failure, so both are closed.
    m_sent.Close();
    m_replies.Close();
    return false;
}

void RecordFiles::Begin(const std::vector<std::string>& provenance) {
    if (!m_replies.IsOpen())
        return;
    m_replies.WriteLine("# input reports read from " + IsoTime(m_wallStart) +
                        ", each with its seconds since then");
    for (const std::string& line : provenance)
        m_replies.WriteLine("# " + line);
    if (!m_command.empty())
        m_replies.WriteLine("# command: " + m_command);
}

void RecordFiles::Sent(const Packet& report) {
    m_sent.WriteLine(FormatReportLine(report));
}

void RecordFiles::Read(ReadOutcome outcome, const Packet& report) {
    if (!m_replies.IsOpen())
        return;
    switch (outcome) {
        case ReadOutcome::Completed:
            m_replies.WriteLine(FormatReportLine(report) + "  # " + Elapsed());
            return;
        case ReadOutcome::TimedOut:
            m_replies.WriteLine("# " + Elapsed() + " read timed out");
            return;
        case ReadOutcome::Failed:
            m_replies.WriteLine("# " + Elapsed() + " read failed");
            return;
    }
}

std::vector<std::string> RecordFiles::Failures() const {
    std::vector<std::string> failures;
    for (const RecordFile* file : {&m_sent, &m_replies})
        if (!file->Failure().empty())
            failures.push_back(file->Failure());
    return failures;
}

std::vector<std::string> RecordFiles::Close() {
    m_sent.Close();
    m_replies.Close();
    return Failures();
}

std::string RecordFiles::Elapsed() const {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - m_start)
                        .count();
    // The remainder is padded to six digits so that it reads as a decimal fraction: 1005000 us
    // gives 1.005000, not 1.5000.
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return text;
}

RecordedTransport::RecordedTransport(std::unique_ptr<Transport> inner,
                                     std::shared_ptr<RecordFiles> files)
    : m_inner(std::move(inner)), m_files(std::move(files)) {
    m_files->Begin(m_inner->Provenance());
}

bool RecordedTransport::Write(std::span<const uint8_t> report) {
    const bool written = m_inner->Write(report);
    if (written)
        m_files->Sent(ReportBytes(report));
    return written;
}

ReadOutcome RecordedTransport::Read(std::span<uint8_t> report, int timeoutMs) {
    const ReadOutcome outcome = m_inner->Read(report, timeoutMs);
    // The buffer is converted whatever the outcome, but RecordFiles::Read uses it only for a
    // completed read.
    m_files->Read(outcome, ReportBytes(report));
    return outcome;
}

}  // namespace sorvain
