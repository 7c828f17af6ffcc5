#pragma once

#include <filesystem>

namespace sorvain {

// Where Config.json lives for an executable in exeFolder: beside it when a Config.json is
// there or the folder is writable (a portable install); otherwise in the user's configuration
// folder, $XDG_CONFIG_HOME/Sorvain or ~/.config/Sorvain, which the save creates.
std::filesystem::path ConfigFilePath(const std::filesystem::path& exeFolder);

}  // namespace sorvain
