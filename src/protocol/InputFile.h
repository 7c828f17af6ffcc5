#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sorvain {

inline constexpr size_t kSettingsFileLimit = 1024 * 1024;  // Config.json, trim.dat
inline constexpr size_t kReplyLineLimit = 4096;

enum class InputFileStatus {
    Read,
    Missing,     // nothing at the path
    Unreadable,  // a regular file that could not be opened or read
    Refused,     // not a regular file, or larger than the limit
};

struct InputFileText {
    InputFileStatus status = InputFileStatus::Missing;
    std::string text;
    std::string error;  // a sentence naming the file, when Unreadable or Refused
};

// Reads a regular file whole when it holds at most limit bytes. Anything else at the path (a
// folder, a FIFO, a device such as /dev/zero) is refused without blocking and without reading it.
InputFileText ReadInputFile(const std::filesystem::path& path, size_t limit);

// The lines of a regular file, read as they are taken, so that memory stays bounded whatever the
// file's length. A line longer than lineLimit bytes is refused.
class InputLines {
  public:
    InputLines(const std::filesystem::path& path, size_t lineLimit);
    ~InputLines();
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // The next line without its line end, valid until the next call; empty at the end of the
    // file or after an error.
    std::optional<std::string_view> Next();
    // Number of the line Next() gave last, from 1.
    size_t LineNumber() const { return m_lineNumber; }
    // The error sentence naming the file; empty while every line was read.
    const std::string& Error() const;

  private:
    class File;
    std::unique_ptr<File> m_file;
    size_t m_lineLimit;
    std::string m_chunk;
    std::string_view m_rest;  // unread bytes of the chunk
    std::string m_line;
    size_t m_lineNumber = 0;
    bool m_atEnd = false;
};

// Hands each line of a regular file (without its line end) to onLine, which returns false to stop.
// A line longer than lineLimit bytes is refused. Returns the error sentence, empty when every line
// was read; a missing file is an error too.
std::string ReadInputLines(const std::filesystem::path& path, size_t lineLimit,
                           const std::function<bool(std::string_view line)>& onLine);

}  // namespace sorvain
