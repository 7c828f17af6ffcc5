#include "frontend/SessionSetup.h"

#include <filesystem>

#include "frontend/InstrumentChoice.h"
#include "sensor/ConfigLocation.h"

namespace sorvain {

SessionOptions FrontEndSessionOptions(const std::string& configFile) {
    SessionOptions options;
    options.configPath =
        configFile.empty() ? ConfigFilePath(ExecutableFolder()) : std::filesystem::path(configFile);
    options.workingDir = std::filesystem::current_path();
    return options;
}

}  // namespace sorvain
