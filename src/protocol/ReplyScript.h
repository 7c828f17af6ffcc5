#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ExchangeState.h"

namespace sorvain {

// Reply lines: 64 bytes as hex pairs, with or without blanks; shorter lines are padded with
// zeros; '#' starts a comment; blank lines are skipped.
struct ReplyScript {
    std::vector<Packet> replies;
    std::string error;  // empty when every line was read
};

ReplyScript ParseReplyScript(std::string_view text);

// One recorded output report: the 64 bytes after the report id as upper-case hex pairs
// separated by single blanks.
std::string FormatReportLine(std::span<const uint8_t> bytes);

}  // namespace sorvain
