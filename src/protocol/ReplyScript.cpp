#include "protocol/ReplyScript.h"

#include <cctype>

#include "protocol/InputFile.h"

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

// Adds the reply of one line, if it holds one; false with the error set when it is malformed.
bool AddReplyLine(ReplyScript& script, std::string_view line, size_t lineNumber) {
    if (const size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    std::string digits;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (HexValue(c) < 0) {
            script.error = "line " + std::to_string(lineNumber) + ": not a hex digit: '" +
                           std::string(1, c) + "'";
            return false;
        }
        digits += c;
    }
    if (digits.empty())
        return true;
    if (digits.size() % 2 != 0 || digits.size() > 128) {
        script.error =
            "line " + std::to_string(lineNumber) + ": a reply is at most 64 whole hex pairs";
        return false;
    }
    Packet reply{};
    for (size_t i = 0; i < digits.size() / 2; ++i)
        reply[i] = static_cast<uint8_t>(HexValue(digits[2 * i]) * 16 + HexValue(digits[2 * i + 1]));
    script.replies.push_back(reply);
    return true;
}

}  // namespace

ReplyScript ParseReplyScript(std::string_view text) {
    ReplyScript script;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!AddReplyLine(script, line, ++lineNumber))
            break;
    }
    return script;
}

ReplyScript ReadReplyScriptFile(const std::filesystem::path& path) {
    ReplyScript script;
    size_t lineNumber = 0;
    const std::string error =
        ReadInputLines(path, kReplyLineLimit, [&script, &lineNumber](std::string_view line) {
            return AddReplyLine(script, line, ++lineNumber);
        });
    if (!error.empty())
        script.error = error;
    else if (!script.error.empty())
        script.error = path.string() + ": " + script.error;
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
