// Splits the input at its first zero byte: before it, command-line arguments one a line for the
// option parser; after it, a replay file, read through the file as --replay reads it and compared
// with the same text parsed in memory.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "cli/CliOptions.h"
#include "protocol/InputFile.h"
#include "protocol/ReplyScript.h"

namespace {

// The text before the first line longer than limit, and that line's number (0: none).
std::pair<std::string_view, size_t> BeforeFirstLongLine(std::string_view text, size_t limit) {
    size_t at = 0;
    for (size_t number = 1; at < text.size(); ++number) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (end - at > limit)
            return {text.substr(0, at), number};
        at = end + 1;
    }
    return {text, 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sorvain;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view arguments = input.substr(0, split);
    const std::string_view replay =
        split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

    std::vector<std::string> args;
    for (size_t at = 0; at <= arguments.size();) {
        const size_t end = std::min(arguments.find('\n', at), arguments.size());
        args.emplace_back(arguments.substr(at, end - at));
        at = end + 1;
    }
    const cli::ParseResult parsed = cli::ParseOptions(args);
    Check(parsed.options.has_value() != !parsed.error.empty());

    const std::filesystem::path path = FuzzFolder() / "replay.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(replay.data(), static_cast<std::streamsize>(replay.size()));
    const ReplyScript fromFile = ReadReplyScriptFile(path);
    // The file is checked through before any reply is used, so a bad or overlong line refuses
    // it whole; the text in memory up to an overlong line must give the same error, and a file
    // without one the same replies.
    const auto [readable, longLine] = BeforeFirstLongLine(replay, kReplyLineLimit);
    const ReplyScript inMemory = ParseReplyScript(readable);
    Check(fromFile.error.empty() ? fromFile.replies == inMemory.replies
                                 : fromFile.replies.empty());
    if (!inMemory.error.empty())
        Check(fromFile.error == path.string() + ": " + inMemory.error);
    else if (longLine != 0)
        Check(fromFile.error == "Can't read \"" + path.string() + "\": line " +
                                    std::to_string(longLine) + " is longer than 4096 bytes.");
    else
        Check(fromFile.error.empty());
    return 0;
}
