#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "frontend/RecordFile.h"
#include "protocol/ExchangeState.h"
#include "protocol/Transport.h"

namespace sorvain {

// The record files a front end was asked for; an empty name is not written.
struct RecordTargets {
    std::string sent;     // every output report written, one line each
    std::string replies;  // every input report read, as a replay file, with its time
};

// The files that keep what passes through a transport. A replies file is a replay file: a
// header of comments (when it began, what answered), then one line per input report read, its
// time since the start as a comment; a read that did not complete is a comment line too.
class RecordFiles {
  public:
    // Creates the files; false with error set (the file and the system's reason) when one cannot
    // be made, and then none is kept.
    bool Open(const RecordTargets& targets, std::string& error);
    // Before Begin: a "command: ..." line for the replies file's header, the command line that
    // makes it, so that the run can be analysed again from its replies.
    void SetCommand(std::string command) { m_command = std::move(command); }
    // Starts the replies file with what answers ("key: value" lines).
    void Begin(const std::vector<std::string>& provenance);
    void Sent(const Packet& report);
    void Read(ReadOutcome outcome, const Packet& report);
    // Closes the files; a sentence for each that was not written whole.
    std::vector<std::string> Close();
    // The same while they are open: a sentence for each that failed so far.
    std::vector<std::string> Failures() const;

  private:
    std::string Elapsed() const;

    RecordFile m_sent;
    RecordFile m_replies;
    std::string m_command;
    std::chrono::system_clock::time_point m_wallStart;
    std::chrono::steady_clock::time_point m_start;
};

// Passes everything to the transport it owns and writes the reports that pass to record files.
class RecordedTransport : public Transport {
  public:
    RecordedTransport(std::unique_ptr<Transport> inner, std::shared_ptr<RecordFiles> files);

    std::vector<HidInterfaceInfo> Enumerate() override { return m_inner->Enumerate(); }
    bool Open(const std::string& path) override { return m_inner->Open(path); }
    void Close() override { m_inner->Close(); }
    bool IsOpen() const override { return m_inner->IsOpen(); }
    bool Write(std::span<const uint8_t> report) override;
    ReadOutcome Read(std::span<uint8_t> report, int timeoutMs) override;
    uint16_t InputReportLength() const override { return m_inner->InputReportLength(); }
    uint16_t OutputReportLength() const override { return m_inner->OutputReportLength(); }
    void Cancel() override { m_inner->Cancel(); }
    bool LastOpenDenied() const override { return m_inner->LastOpenDenied(); }
    std::unique_ptr<DeviceWatch> WatchDevices(DeviceEventHandler handler) override {
        return m_inner->WatchDevices(std::move(handler));
    }
    SimulationControls* Controls() override { return m_inner->Controls(); }
    std::vector<std::string> Provenance() const override { return m_inner->Provenance(); }

  private:
    std::unique_ptr<Transport> m_inner;
    std::shared_ptr<RecordFiles> m_files;
};

}  // namespace sorvain
