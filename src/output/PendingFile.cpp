/*
 * Writes an output to a partial file beside its destination and renames it into place at the end,
 * or writes straight to a destination that is a device or FIFO. Open picks one of the two ways,
 * Write and WriteAt fill the file, and Commit or Discard ends it. m_fd tells whether a file is
 * open and m_partial which file Discard has to remove, so each is reset as soon as it no longer
 * applies.
 */
#include "output/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "output/OutputFile.h"
#include "sensor/AtomicFile.h"

namespace sorvain {
namespace {

constexpr std::string_view kPartialEnd = ".partial";

std::filesystem::path PartialName(const std::filesystem::path& path, uint32_t tag) {
    // Eight digits and the terminating null. The padding keeps the length fixed, which IsPartialOf
    // relies on: tag 0xbeef for run.csv gives .run.csv.0000beef.partial.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", tag);
    return path.parent_path() / ("." + path.filename().string() + "." + hex + ".partial");
}

// True for a name this program gives a partial file of target: .TARGET.<8 hex>.partial, or the
// TARGET.partial of earlier versions.
bool IsPartialOf(std::string_view name, std::string_view target) {
    // The two forms differ in length, so the size settles which to test: for run.csv, 15
    // characters in run.csv.partial and 25 in the tagged name.
    if (name.size() == target.size() + kPartialEnd.size())
        return name.starts_with(target) && name.ends_with(kPartialEnd);
    if (name.size() != 1 + target.size() + 1 + 8 + kPartialEnd.size() || name[0] != '.' ||
        name.substr(1, target.size()) != target || name[1 + target.size()] != '.' ||
        !name.ends_with(kPartialEnd))
        return false;
    return name.substr(2 + target.size(), 8).find_first_not_of("0123456789abcdef") ==
           std::string_view::npos;
}

}  // namespace

bool PendingFile::Open(const std::filesystem::path& path, bool replace, std::string& error) {
    Discard();
    m_path = path;
    m_replace = replace;
    struct stat st {};
    // stat follows links, so a link to a device counts as direct; a path that does not exist yet
    // takes the partial way.
    m_direct = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (m_direct) {
        m_fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } else {
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_partial = PartialName(path, static_cast<uint32_t>(random()));
            m_fd =
                ::open(m_partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            // O_EXCL refuses a name that is taken, and a new tag may help then; another error
            // would only come back.
            if (m_fd >= 0 || errno != EEXIST)
                break;
        }
        // The name last tried may be another run's file, which Discard would remove.
        if (m_fd < 0)
            m_partial.clear();
    }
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
    // WriteFailureText takes its reason from errno, while WriteWhole hands it back as a code.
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
        // pwrite may take only a part: 4 of 10 bytes leave 6 to write at offset + 4.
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
    // A pipe or a terminal cannot be synced, and has nothing to put in place.
    const bool synced = ::fsync(m_fd) == 0 || m_direct;
    const bool closed = ::close(m_fd) == 0;
    // The descriptor is given up even when close fails, so that Discard below does not close a
    // number that may by then name another file.
    m_fd = -1;
    if (!synced || !closed) {
        error = WriteFailureText(m_path);
        Discard();
        return false;
    }
    if (m_direct)
        return true;
    // Nothing is renamed over a device or FIFO that took the name meanwhile.
    struct stat st {};
    const bool special =
        ::lstat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
    // With RENAME_NOREPLACE the kernel checks and renames in one step, so a file that appears just
    // before is not overwritten.
    const unsigned flags = m_replace && !special ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, m_partial.c_str(), AT_FDCWD, m_path.c_str(), flags) != 0) {
        error = "Can't create " + m_path.string() + ": " + std::strerror(errno) +
                "; its frames are kept in " + m_partial.string();
        // Forgotten here so that a later Discard, the destructor's included, leaves the frames on
        // the disk.
        m_partial.clear();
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

std::vector<std::filesystem::path> PartialFilesBeside(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> found;
    const std::string target = path.filename().string();
    std::filesystem::path folder = path.parent_path();
    std::error_code error;
    // An empty parent means the current folder, but found names are joined to the empty path and
    // so come out without a leading "./".
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end;
         !error && entry != end; entry.increment(error)) {
        if (IsPartialOf(entry->path().filename().string(), target))
            found.push_back(folder / entry->path().filename());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace sorvain
