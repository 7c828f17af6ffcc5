// Splits the input at its first zero byte: before it, command-line arguments one a line for the
// option parser; after it, a replay file, read through the file as --replay reads it and compared
// with the same text parsed in memory.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "cli/CliOptions.h"
#include "protocol/InputFile.h"
#include "protocol/ReplyScript.h"

namespace {

bool HasLineLongerThan(std::string_view text, size_t limit) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (text.substr(0, end).size() > limit)
            return true;
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return false;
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
    if (HasLineLongerThan(replay, kReplyLineLimit)) {
        Check(fromFile.error.find("is longer than") != std::string::npos);
        return 0;
    }
    const ReplyScript inMemory = ParseReplyScript(replay);
    Check(fromFile.replies == inMemory.replies);
    Check(inMemory.error.empty() ? fromFile.error.empty()
                                 : fromFile.error == path.string() + ": " + inMemory.error);
    return 0;
}
