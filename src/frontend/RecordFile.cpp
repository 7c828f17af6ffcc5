#include "frontend/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorvain {
namespace {

// The descriptor to write the record to; -1 with reason set when there is none.
int OpenForRecord(const std::filesystem::path& path, std::string& reason) {
    constexpr int kNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    const int created = ::open(path.c_str(), kNew, 0666);
    if (created >= 0 || errno != EEXIST) {
        if (created < 0)
            reason = std::strerror(errno);
        return created;
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    struct stat target {};
    if (S_ISLNK(link.st_mode) && (::stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode))) {
        // A link to a file, or to nowhere: following it could overwrite another's file.
        reason = "it is a symbolic link";
        return -1;
    }
    // A regular file is written over in place; a device or pipe, even behind a link, is written
    // through. O_NOFOLLOW keeps a file swapped for a link since from being followed.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (S_ISLNK(link.st_mode) ? 0 : O_NOFOLLOW);
    const int fd = ::open(path.c_str(), flags);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0) {
        reason = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    } else if (S_ISREG(opened.st_mode) && S_ISLNK(link.st_mode)) {
        reason = "it is a symbolic link";  // pointed at a file since it was looked at
    } else if (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
        reason = std::strerror(errno);
    } else {
        return fd;
    }
    if (fd >= 0)
        ::close(fd);
    return -1;
}

}  // namespace

RecordFile::~RecordFile() {
    Close();
}

bool RecordFile::Open(const std::filesystem::path& path) {
    m_path = path;
    std::string reason;
    const int fd = OpenForRecord(path, reason);
    if (fd >= 0) {
        m_file = ::fdopen(fd, "wb");
        if (!m_file) {
            reason = std::strerror(errno);
            ::close(fd);
        }
    }
    if (!m_file)
        Fail(reason);
    return m_file != nullptr;
}

bool RecordFile::IsSameFile(const RecordFile& other) const {
    struct stat mine {};
    struct stat theirs {};
    return m_file && other.m_file && ::fstat(::fileno(m_file), &mine) == 0 &&
           ::fstat(::fileno(other.m_file), &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

void RecordFile::WriteLine(std::string_view line) {
    if (!m_file || !m_failure.empty())
        return;
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() ||
        std::fputc('\n', m_file) == EOF || std::fflush(m_file) != 0)
        Fail(std::strerror(errno));
}

bool RecordFile::Close() {
    if (m_file) {
        if (std::fclose(m_file) != 0 && m_failure.empty())
            Fail(std::strerror(errno));
        m_file = nullptr;
    }
    return m_failure.empty();
}

void RecordFile::Fail(const std::string& reason) {
    if (m_failure.empty())
        m_failure = "can't write " + m_path.string() + ": " + reason;
}

}  // namespace sorvain
