#pragma once

#include <filesystem>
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

// The replies of a replay file: a regular file whose lines are at most 4 KiB. The error names
// the file.
ReplyScript ReadReplyScriptFile(const std::filesystem::path& path);

// One recorded output report: the 64 bytes after the report id as upper-case hex pairs
// separated by single blanks.
std::string FormatReportLine(std::span<const uint8_t> bytes);

}  // namespace sorvain
