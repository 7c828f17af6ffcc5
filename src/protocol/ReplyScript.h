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

// The replies of a replay file (a regular file whose lines are at most 4 KiB). Check() reads it
// through once and keeps the replies of its first kHeldReplies reply lines; a longer file's
// later replies are read again as they are used. Memory stays bounded whatever the length.
class ReplyFile {
  public:
    static constexpr size_t kHeldReplies = 131072;  // 8 MiB

    explicit ReplyFile(std::filesystem::path path);
    ~ReplyFile();
    ReplyFile(const ReplyFile&) = delete;
    ReplyFile& operator=(const ReplyFile&) = delete;

    // The error sentence naming the file, empty when every line is a reply, a comment or blank.
    std::string Check();
    // The next reply; none when the replies have run out. Without Check(), the file is read as
    // the replies are taken.
    std::optional<Packet> Next();

  private:
    std::filesystem::path m_path;
    std::vector<Packet> m_held;
    size_t m_nextHeld = 0;
    size_t m_linesHeld = 0;  // the file's lines up to the last held reply
    bool m_heldAll = false;  // the held replies are all the file has
    std::unique_ptr<InputLines> m_lines;
    bool m_ended = false;
};

// All the replies of a replay file at once. The error names the file.
ReplyScript ReadReplyScriptFile(const std::filesystem::path& path);

// One recorded output report: the 64 bytes after the report id as upper-case hex pairs
// separated by single blanks.
std::string FormatReportLine(std::span<const uint8_t> bytes);

}  // namespace sorvain
