#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ExchangeState.h"
#include "protocol/InputFile.h"

namespace sorvain {

// Reply lines: 64 bytes as hex pairs, with or without blanks; shorter lines are padded with
// zeros; '#' starts a comment; blank lines are skipped.
struct ReplyScript {
    std::vector<Packet> replies;
    std::string error;  // empty when every line was read
};

ReplyScript ParseReplyScript(std::string_view text);

// The replies of a replay file (a regular file whose lines are at most 4 KiB), read as they are
// used: memory stays bounded whatever the file's length.
class ReplyFile {
  public:
    explicit ReplyFile(std::filesystem::path path);
    ~ReplyFile();
    ReplyFile(const ReplyFile&) = delete;
    ReplyFile& operator=(const ReplyFile&) = delete;

    // Reads the file through without keeping it: the error sentence naming the file, empty when
    // every line is a reply, a comment or blank.
    std::string Check() const;
    // The next reply; none when the replies have run out.
    std::optional<Packet> Next();

  private:
    std::filesystem::path m_path;
    std::unique_ptr<InputLines> m_lines;
    bool m_ended = false;
};

// All the replies of a replay file at once. The error names the file.
ReplyScript ReadReplyScriptFile(const std::filesystem::path& path);

// One recorded output report: the 64 bytes after the report id as upper-case hex pairs
// separated by single blanks.
std::string FormatReportLine(std::span<const uint8_t> bytes);

}  // namespace sorvain
