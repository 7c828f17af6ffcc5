#include "sensor/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <string_view>

namespace sorvain {
namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

constexpr std::string_view kTemporaryMark = ".tmp";

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Temporary files are named <target>.tmp<pid>-<random>, so that a later save can tell the ones
// left by a process that was killed from one that another process is still writing.
bool IsStaleTemporary(std::string_view name, std::string_view target) {
    if (!name.starts_with(target) || name.substr(target.size()).find(kTemporaryMark) != 0)
        return false;
    const std::string_view tail = name.substr(target.size() + kTemporaryMark.size());
    const size_t dash = tail.find('-');
    if (dash == std::string_view::npos)
        return AllDigits(tail);  // named by an older save, which had no process id in it
    const std::string_view pid = tail.substr(0, dash);
    if (!AllDigits(pid) || pid.size() > 9 || !AllDigits(tail.substr(dash + 1)))
        return false;
    return ::kill(std::stoi(std::string(pid)), 0) != 0 && errno == ESRCH;
}

void RemoveStaleTemporaries(const std::filesystem::path& path) {
    const std::string target = path.filename().string();
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (IsStaleTemporary(entry->path().filename().string(), target) &&
            entry->is_regular_file(ignored))
            std::filesystem::remove(entry->path(), ignored);
    }
}

// Creates a new, uniquely named file next to path; the mode follows the umask like any new file.
int CreateTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = path;
        temporary += std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
                     std::to_string(random());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

std::error_code WriteAndClose(int fd, const std::filesystem::path& path, std::string_view text) {
    // A replaced file keeps its permissions.
    struct stat old {};
    std::error_code error;
    if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) {
        error = LastError();
    }
    if (!error) {
        error = WriteWhole(fd, text);
    }
    if (!error && ::fsync(fd) != 0) {
        error = LastError();
    }
    if (::close(fd) != 0 && !error) {
        error = LastError();
    }
    return error;
}

// Makes the rename itself survive a crash; a folder that cannot be synced loses nothing else.
void SyncFolder(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::error_code WriteThrough(const std::filesystem::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return LastError();
    std::error_code error = WriteWhole(fd, text);
    if (::close(fd) != 0 && !error)
        error = LastError();
    return error;
}

}  // namespace

std::error_code WriteWhole(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LastError();
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

std::error_code WriteFileAtomically(const std::filesystem::path& link, std::string_view text) {
    // Through a symbolic link the file it points to is replaced, and the link stays.
    std::error_code error;
    std::filesystem::path path = link;
    // The target need not exist yet, so the links are followed one by one; a loop ends as the
    // system ends it.
    for (int hops = 0; std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
         ++hops) {
        if (hops == 40)
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            return error;
        path = path.parent_path() / target;
    }
    // A device, a FIFO or a terminal is written straight through: nothing renames over it.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return WriteThrough(path, text);
    RemoveStaleTemporaries(path);
    std::filesystem::path temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) {
        return LastError();
    }
    error = WriteAndClose(fd, path, text);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = LastError();
    }
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    SyncFolder(path);
    return {};
}

}  // namespace sorvain
