/*
 * Writes text lines to a file and holds on to the first failure, so callers may write without
 * checking and ask Close or Failure at the end.
 */
#include "cli/RecordFile.h"

#include <cerrno>
#include <cstring>

namespace sorvain::cli {

RecordFile::~RecordFile() {
    Close();
}

bool RecordFile::Open(const std::filesystem::path& path) {
    m_path = path;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        Fail();
    return m_file != nullptr;
}

void RecordFile::WriteLine(const std::string& line) {
    if (!m_file || !m_failure.empty())
        return;
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() ||
        std::fputc('\n', m_file) == EOF || std::fflush(m_file) != 0)
        Fail();
}

bool RecordFile::Close() {
    if (m_file) {
        if (std::fclose(m_file) != 0 && m_failure.empty())
            Fail();
        // Cleared even after a failed fclose, which ends the stream too; the destructor's Close
        // then does nothing.
        m_file = nullptr;
    }
    return m_failure.empty();
}

void RecordFile::Fail() {
    if (m_failure.empty())
        m_failure = "can't write " + m_path.string() + ": " + std::strerror(errno);
}

}  // namespace sorvain::cli
