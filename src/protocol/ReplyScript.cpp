#include "protocol/ReplyScript.h"

#include <cctype>

#include "protocol/InputFile.h"
#include "protocol/PrintableText.h"

namespace sorvain {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

enum class LineKind { Reply, Nothing, Malformed };

// The reply of one line, if it holds one; the error set when it is malformed.
LineKind ParseReplyLine(std::string_view line, size_t lineNumber, Packet& reply,
                        std::string& error) {
    if (const size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    reply.fill(0);
    size_t digits = 0;
    for (char c : line) {
        const int value = HexValue(c);
        if (value < 0) {
            if (std::isspace(static_cast<unsigned char>(c)))
                continue;
            error = "line " + std::to_string(lineNumber) + ": not a hex digit: '" +
                    PrintableText(std::string_view(&c, 1)) + "'";
            return LineKind::Malformed;
        }
        if (digits < 2 * reply.size())
            reply[digits / 2] = static_cast<uint8_t>(reply[digits / 2] * 16 + value);
        ++digits;
    }
    if (digits == 0)
        return LineKind::Nothing;
    if (digits % 2 != 0 || digits > 2 * reply.size()) {
        error = "line " + std::to_string(lineNumber) + ": a reply is at most 64 whole hex pairs";
        return LineKind::Malformed;
    }
    return LineKind::Reply;
}

}  // namespace

ReplyScript ParseReplyScript(std::string_view text) {
    ReplyScript script;
    size_t lineNumber = 0;
    Packet reply{};
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const LineKind kind = ParseReplyLine(line, ++lineNumber, reply, script.error);
        if (kind == LineKind::Malformed)
            break;
        if (kind == LineKind::Reply)
            script.replies.push_back(reply);
    }
    return script;
}

ReplyFile::ReplyFile(std::filesystem::path path) : m_path(std::move(path)) {}

ReplyFile::~ReplyFile() = default;

std::string ReplyFile::Check() const {
    InputLines lines(m_path, kReplyLineLimit);
    Packet reply{};
    std::string error;
    while (const auto line = lines.Next())
        if (ParseReplyLine(*line, lines.LineNumber(), reply, error) == LineKind::Malformed)
            return m_path.string() + ": " + error;
    return lines.Error();
}

std::optional<Packet> ReplyFile::Next() {
    if (m_ended)
        return std::nullopt;
    if (!m_lines)
        m_lines = std::make_unique<InputLines>(m_path, kReplyLineLimit);
    Packet reply{};
    std::string error;
    while (const auto line = m_lines->Next()) {
        const LineKind kind = ParseReplyLine(*line, m_lines->LineNumber(), reply, error);
        if (kind == LineKind::Reply)
            return reply;
        if (kind == LineKind::Malformed)
            break;
    }
    // At the end, or where a file changed since Check() went wrong: the replies end there.
    m_ended = true;
    m_lines.reset();
    return std::nullopt;
}

ReplyScript ReadReplyScriptFile(const std::filesystem::path& path) {
    ReplyScript script;
    ReplyFile file(path);
    script.error = file.Check();
    if (!script.error.empty())
        return script;
    while (const auto reply = file.Next())
        script.replies.push_back(*reply);
    return script;
}

std::string FormatReportLine(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        if (!line.empty())
            line += ' ';
        line += kDigits[b >> 4];
        line += kDigits[b & 0x0F];
    }
    return line;
}

}  // namespace sorvain
