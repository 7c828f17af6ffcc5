#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace sorvain::cli {

// The --record file: one line per output report, each flushed so that a run cut short keeps what
// was sent. The first failure is kept with the system's reason; later lines are not written.
class RecordFile {
  public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    bool Open(const std::filesystem::path& path);
    void WriteLine(const std::string& line);
    // Closes the file; false when any line was not written whole.
    bool Close();
    // "can't write FILE: REASON" after a failure.
    const std::string& Failure() const { return m_failure; }

  private:
    void Fail();

    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    std::string m_failure;
};

}  // namespace sorvain::cli
