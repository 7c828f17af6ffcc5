#include "sensor/ConfigLocation.h"

#include <unistd.h>

#include <cstdlib>

namespace sorvain {
namespace {

constexpr const char* kConfigFileName = "Config.json";

std::filesystem::path UserConfigFolder() {
    // Only an absolute XDG_CONFIG_HOME counts; a relative or empty one is to be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".config";
    }
    return {};
}

}  // namespace

std::filesystem::path ConfigFilePath(const std::filesystem::path& exeFolder) {
    const std::filesystem::path beside = exeFolder / kConfigFileName;
    std::error_code error;
    if (std::filesystem::exists(beside, error) || ::access(exeFolder.c_str(), W_OK) == 0) {
        return beside;
    }
    const std::filesystem::path user = UserConfigFolder();
    // Without any home there is nowhere better than beside the executable.
    if (user.empty()) {
        return beside;
    }
    return user / "Sorvain" / kConfigFileName;
}

}  // namespace sorvain
