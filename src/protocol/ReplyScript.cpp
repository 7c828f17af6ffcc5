#include "protocol/ReplyScript.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <tuple>

#include "protocol/InputFile.h"
#include "protocol/PrintableText.h"

namespace sorvain {
namespace {

// What each byte of a reply line is: a hex digit's value, a blank, the comment's start, or
// anything else. One table lookup a byte, the same for every locale.
constexpr uint8_t kBlank = 16;
constexpr uint8_t kComment = 17;
constexpr uint8_t kOther = 18;
constexpr std::array<uint8_t, 256> kByteKinds = [] {
    std::array<uint8_t, 256> kinds{};
    kinds.fill(kOther);
    for (int c = 0; c < 10; ++c)
        kinds['0' + c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
        kinds['a' + c] = static_cast<uint8_t>(10 + c);
        kinds['A' + c] = static_cast<uint8_t>(10 + c);
    }
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        kinds[static_cast<unsigned char>(c)] = kBlank;
    kinds['#'] = kComment;
    return kinds;
}();

uint8_t KindOf(char c) {
    return kByteKinds[static_cast<unsigned char>(c)];
}

enum class LineKind { Reply, Nothing, Malformed };

// The reply of one line, if it holds one; the error set when it is malformed. Digits may stand
// in pairs or apart, with blanks anywhere between them.
LineKind ParseReplyLine(std::string_view line, size_t lineNumber, Packet& reply,
                        std::string& error) {
    constexpr size_t kMaxDigits = 2 * std::tuple_size_v<Packet>;
    const char* at = line.data();
    const char* const end = at + line.size();
    size_t digits = 0;
    // A recorded line, 64 pairs with one blank between them, is read without a branch a pair;
    // any other line digit by digit.
    constexpr size_t kRecorded = 3 * std::tuple_size_v<Packet> - 1;
    if (line.size() >= kRecorded) {
        uint8_t notHex = 0;
        uint8_t notBlank = 0;
        for (size_t i = 0; i < reply.size(); ++i) {
            const uint8_t high = KindOf(at[3 * i]);
            const uint8_t low = KindOf(at[3 * i + 1]);
            notHex |= high | low;
            reply[i] = static_cast<uint8_t>(high << 4 | low);
            if (i + 1 < reply.size())
                notBlank |= static_cast<uint8_t>(at[3 * i + 2] ^ ' ');
        }
        if (notHex < 16 && notBlank == 0) {
            digits = kMaxDigits;
            at += kRecorded;
        }
    }
    for (; at != end; ++at) {
        const uint8_t kind = KindOf(*at);
        if (kind < 16) {
            if (digits < kMaxDigits) {
                uint8_t& byte = reply[digits / 2];
                byte = digits % 2 == 0 ? kind : static_cast<uint8_t>(byte << 4 | kind);
            }
            ++digits;
        } else if (kind == kComment) {
            break;
        } else if (kind != kBlank) {
            error = "line " + std::to_string(lineNumber) + ": not a hex digit: '" +
                    PrintableText(std::string_view(at, 1)) + "'";
            return LineKind::Malformed;
        }
    }
    if (digits == 0)
        return LineKind::Nothing;
    if (digits % 2 != 0 || digits > kMaxDigits) {
        error = "line " + std::to_string(lineNumber) + ": a reply is at most 64 whole hex pairs";
        return LineKind::Malformed;
    }
    std::fill(reply.begin() + static_cast<std::ptrdiff_t>(digits / 2), reply.end(), 0);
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

std::string ReplyFile::Check() {
    m_held.clear();
    m_nextHeld = 0;
    m_linesHeld = 0;
    m_heldAll = false;
    m_lines.reset();
    m_ended = false;
    // Reserved whole: pages that no reply fills take no memory.
    m_held.reserve(kHeldReplies);
    InputLines lines(m_path, kReplyLineLimit);
    Packet reply{};
    std::string error;
    bool full = false;
    while (const auto line = lines.Next()) {
        const LineKind kind = ParseReplyLine(*line, lines.LineNumber(), reply, error);
        if (kind == LineKind::Malformed) {
            error = m_path.string() + ": " + error;
            break;
        }
        if (kind != LineKind::Reply || full)
            continue;
        if (m_held.size() == kHeldReplies) {
            full = true;
            continue;
        }
        m_held.push_back(reply);
        m_linesHeld = lines.LineNumber();
    }
    if (error.empty())
        error = lines.Error();
    if (!error.empty()) {
        std::vector<Packet>().swap(m_held);
        m_linesHeld = 0;
        return error;
    }
    m_heldAll = !full;
    return {};
}

std::optional<Packet> ReplyFile::Next() {
    if (m_nextHeld < m_held.size())
        return m_held[m_nextHeld++];
    if (m_ended)
        return std::nullopt;
    std::vector<Packet>().swap(m_held);
    m_nextHeld = 0;
    if (m_heldAll) {
        m_ended = true;
        return std::nullopt;
    }
    if (!m_lines) {
        m_lines = std::make_unique<InputLines>(m_path, kReplyLineLimit);
        // The lines whose replies were held are passed over without being parsed again.
        while (m_lines->LineNumber() < m_linesHeld && m_lines->Next()) {
        }
    }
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
