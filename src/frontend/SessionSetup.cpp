/*
 * Fills in where a session finds its configuration and works, preferring a path given by the
 * caller to the one worked out from the executable's folder.
 */
#include "frontend/SessionSetup.h"

#include <filesystem>

#include "frontend/InstalledLayout.h"
#include "frontend/InstrumentChoice.h"
#include "sensor/ConfigLocation.h"

namespace sorvain {

SessionOptions FrontEndSessionOptions(const std::string& configFile) {
    SessionOptions options;
    if (configFile.empty()) {
        const std::filesystem::path exeFolder = ExecutableFolder();
        const ConfigPlace place = ConfigFilePath(exeFolder, IsInstalledFolder(exeFolder));
        options.configPath = place.file;
        options.ignoredConfig = place.ignored;
    } else {
        options.configPath = configFile;
    }
    // Throws if the current folder cannot be read.
    options.workingDir = std::filesystem::current_path();
    return options;
}

}  // namespace sorvain
