#include "output/PendingFile.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output/OutputFile.h"
#include "sensor/AtomicFile.h"

namespace sorvain {

bool PendingFile::Open(const std::filesystem::path& path, bool replace, std::string& error,
                       const char* suffix) {
    Discard();
    m_path = path;
    m_partial = std::filesystem::path(path).concat(suffix);
    m_replace = replace;
    // A partial file is a killed run's leftover, never a finished file: it may be taken over.
    m_fd = ::open(m_partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        error = "Can't create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PendingFile::Write(std::string_view text, std::string& error) {
    const std::error_code failed =
        m_fd >= 0 ? WriteWhole(m_fd, text) : std::make_error_code(std::errc::bad_file_descriptor);
    if (!failed)
        return true;
    errno = failed.value();
    error = WriteFailureText(m_path);
    return false;
}

bool PendingFile::WriteAt(uint64_t offset, std::string_view text, std::string& error) {
    errno = 0;
    while (m_fd >= 0 && !text.empty()) {
        const ssize_t n = ::pwrite(m_fd, text.data(), text.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.remove_prefix(static_cast<size_t>(n));
        offset += static_cast<uint64_t>(n);
    }
    if (text.empty())
        return true;
    error = WriteFailureText(m_path);
    return false;
}

bool PendingFile::Commit(std::string& error) {
    if (m_fd < 0)
        return false;
    errno = 0;
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!synced || !closed) {
        error = WriteFailureText(m_path);
        Discard();
        return false;
    }
    const unsigned flags = m_replace ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, m_partial.c_str(), AT_FDCWD, m_path.c_str(), flags) != 0) {
        error = "Can't create " + m_path.string() + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    m_partial.clear();
    return true;
}

void PendingFile::Discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_partial.empty())
        ::unlink(m_partial.c_str());
    m_partial.clear();
}

}  // namespace sorvain
