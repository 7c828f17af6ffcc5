#pragma once

#include <filesystem>

namespace sorvain {

// True when exeFolder is the binary folder of an installed program: the install prefix's, or a
// "bin" folder whose prefix holds the installed desktop entry (another prefix or a staged
// DESTDIR tree). A build tree or an unpacked folder is neither.
bool IsInstalledFolder(const std::filesystem::path& exeFolder);

}  // namespace sorvain
