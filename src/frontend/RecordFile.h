#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace sorvain {

// A record file (--record, --record-replies): one line at a time, each flushed so that a run cut
// short keeps what passed. The file is created new and no link is followed to a regular file; an
// existing regular file is written over, a device or pipe written through. The first failure is
// kept with the system's reason; later lines are not written.
class RecordFile {
  public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    bool Open(const std::filesystem::path& path);
    bool IsOpen() const { return m_file != nullptr; }
    // True when both are open on one file, by whatever names.
    bool IsSameFile(const RecordFile& other) const;
    void WriteLine(std::string_view line);
    // Closes the file; false when any line was not written whole.
    bool Close();
    // "can't write FILE: REASON" after a failure.
    const std::string& Failure() const { return m_failure; }

  private:
    void Fail(const std::string& reason);

    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    std::string m_failure;
};

}  // namespace sorvain
