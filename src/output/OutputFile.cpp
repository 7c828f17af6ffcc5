#include "output/OutputFile.h"

#include <cerrno>
#include <cstring>

namespace sorvain {

std::string WriteFailureText(const std::filesystem::path& path) {
    // A short write without an errno is a full disk as far as the caller can tell.
    return "Can't write to " + path.string() + ": " + std::strerror(errno != 0 ? errno : ENOSPC);
}

}  // namespace sorvain
