/*
 * Answers reads from a queue of replies or from a caller's function. Open accepts only the path
 * that Enumerate lists, Write succeeds while open without looking at the report, and each Read on
 * an open transport pulls one reply from the source.
 */
#include "protocol/ScriptedTransport.h"

#include <algorithm>

namespace sorvain {
namespace {
constexpr char kScriptedPath[] = "scripted";
}

ScriptedTransport::ScriptedTransport(std::vector<Packet> replies)
    : m_next([queue = std::deque<Packet>(replies.begin(), replies.end())]() mutable {
          if (queue.empty())
              return std::optional<Packet>();
          const Packet reply = queue.front();
          queue.pop_front();
          return std::optional<Packet>(reply);
      }) {}

std::vector<HidInterfaceInfo> ScriptedTransport::Enumerate() {
    return {{kScriptedPath, kVendorId, kProductId}};
}

bool ScriptedTransport::Open(const std::string& path) {
    m_open = path == kScriptedPath;
    return m_open;
}

bool ScriptedTransport::Write(std::span<const uint8_t>) {
    return m_open;
}

ReadOutcome ScriptedTransport::Read(std::span<uint8_t> report, int) {
    if (!m_open)
        return ReadOutcome::Failed;
    const std::optional<Packet> reply = m_next();
    if (!reply)
        return ReadOutcome::TimedOut;
    std::fill(report.begin(), report.end(), 0);
    // Byte 0 stays zero as the report id, so a 65-byte report holds 64 reply bytes in 1 to 64; a
    // shorter report cuts the reply.
    if (report.size() > 1)
        std::copy_n(reply->begin(), std::min(reply->size(), report.size() - 1), report.begin() + 1);
    return ReadOutcome::Completed;
}

}  // namespace sorvain
