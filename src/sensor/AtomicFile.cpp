#include "sensor/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace sorvain {
namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Creates a new, uniquely named file next to path; the mode follows the umask like any new file.
int CreateTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = path;
        temporary += ".tmp" + std::to_string(random());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

std::error_code WriteAll(int fd, std::string_view text) {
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

std::error_code WriteAndClose(int fd, const std::filesystem::path& path, std::string_view text) {
    // A replaced file keeps its permissions.
    struct stat old {};
    std::error_code error;
    if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) {
        error = LastError();
    }
    if (!error) {
        error = WriteAll(fd, text);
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

}  // namespace

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) {
        return LastError();
    }
    std::error_code error = WriteAndClose(fd, path, text);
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
