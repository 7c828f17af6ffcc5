/*
 * Tells an installed program's folder from others by comparing resolved paths, then by looking for
 * the desktop entry beside it.
 */
#include "frontend/InstalledLayout.h"

namespace sorvain {

bool IsInstalledFolder(const std::filesystem::path& exeFolder) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(exeFolder, error);
    if (folder == std::filesystem::weakly_canonical(SORVAIN_INSTALL_BINDIR, error))
        return true;
    // For /tmp/stage/usr/bin this looks under /tmp/stage/usr/share, if the install folder is also
    // named bin.
    return folder.filename() == std::filesystem::path(SORVAIN_INSTALL_BINDIR).filename() &&
           std::filesystem::exists(
               folder.parent_path() / "share" / "applications" / "org.sorvain.Sorvain.desktop",
               error);
}

}  // namespace sorvain
