#include "output/OutputFile.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>

namespace sorvain {

int CreateOutputFile(const std::filesystem::path& path, bool replace, std::string& error) {
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        error = "Can't create " + path.string() + ": " + std::strerror(errno);
    return fd;
}

std::string WriteFailureText(const std::filesystem::path& path) {
    // A short write without an errno is a full disk as far as the caller can tell.
    return "Can't write to " + path.string() + ": " + std::strerror(errno != 0 ? errno : ENOSPC);
}

}  // namespace sorvain
