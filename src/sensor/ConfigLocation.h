#pragma once

#include <filesystem>

namespace sorvain {

// Where Config.json lives, and a file that is passed over.
struct ConfigPlace {
    std::filesystem::path file;
    // A Config.json beside an installed executable: never read nor written, only named.
    std::filesystem::path ignored;
};

// Where Config.json lives for an executable in exeFolder. An installed program keeps it in the
// user's configuration folder, $XDG_CONFIG_HOME/Sorvain or ~/.config/Sorvain (which the save
// creates), for every user alike, so that no user's settings govern another's. Elsewhere (a build
// tree, an unpacked folder) it is beside the executable when a Config.json is there or the folder
// is writable, and otherwise in the user's folder.
ConfigPlace ConfigFilePath(const std::filesystem::path& exeFolder, bool installed);

}  // namespace sorvain
