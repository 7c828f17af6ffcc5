#include "sensor/ConfigLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace sorvain {
namespace {

constexpr const char* kConfigFileName = "Config.json";

std::filesystem::path HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return home;
    // A service or sudo may leave HOME unset; the password entry still names the home.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return {};
}

std::filesystem::path UserConfigFolder() {
    // Only an absolute XDG_CONFIG_HOME counts; a relative or empty one is to be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute())
        return xdg;
    const std::filesystem::path home = HomeFolder();
    return home.empty() ? home : home / ".config";
}

}  // namespace

ConfigPlace ConfigFilePath(const std::filesystem::path& exeFolder, bool installed) {
    const std::filesystem::path beside = exeFolder / kConfigFileName;
    std::error_code error;
    const bool besideExists = std::filesystem::exists(beside, error);
    if (!installed && (besideExists || ::access(exeFolder.c_str(), W_OK) == 0))
        return {beside, {}};
    ConfigPlace place;
    if (installed && besideExists)
        place.ignored = beside;
    const std::filesystem::path user = UserConfigFolder();
    if (!user.empty())
        place.file = user / "Sorvain" / kConfigFileName;
    else if (!installed)
        place.file = beside;  // without any home there is nowhere better
    return place;
}

}  // namespace sorvain
