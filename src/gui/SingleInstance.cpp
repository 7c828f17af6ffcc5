#include "gui/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace sorvain {
namespace {

constexpr const char* kLockName = "com_merovan_sorvain_release";

// Empty when folder is a real folder of this user's; otherwise why it is not.
std::string NotOwnFolder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != ::getuid())
        return "it belongs to another user";
    return {};
}

std::filesystem::path EnvFolder(const char* name) {
    const char* value = std::getenv(name);
    // Only an absolute path counts, as the base directory rules say.
    if (value == nullptr || !std::filesystem::path(value).is_absolute())
        return {};
    return value;
}

}  // namespace

SingleInstance::SingleInstance(const QString& lockPath) : m_lock(lockPath) {
    // A lock is never stale by age, only when its owner has died.
    m_lock.setStaleLockTime(0);
    m_acquired = m_lock.tryLock(0);
}

QString DefaultInstanceLockPath(QString& refusal) {
    const std::filesystem::path runtime = EnvFolder("XDG_RUNTIME_DIR");
    if (!runtime.empty() && NotOwnFolder(runtime).empty())
        return QString::fromStdString((runtime / kLockName).string());

    std::filesystem::path cache = EnvFolder("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::filesystem::path home = EnvFolder("HOME");
        if (home.empty()) {
            refusal = "No runtime folder and no home folder to keep the instance lock in.";
            return {};
        }
        cache = home / ".cache";
    }
    const std::filesystem::path folder = cache / "Sorvain";
    std::error_code ignored;
    std::filesystem::create_directories(cache, ignored);
    // Made private at once: nobody else may see or take the lock.
    const bool made = ::mkdir(folder.c_str(), 0700) == 0;
    std::string why = made || errno == EEXIST ? NotOwnFolder(folder) : std::strerror(errno);
    if (why.empty() && ::chmod(folder.c_str(), 0700) != 0)
        why = std::strerror(errno);
    if (!why.empty()) {
        refusal = QString::fromStdString("Can't keep the instance lock in \"" + folder.string() +
                                         "\": " + why + ".");
        return {};
    }
    return QString::fromStdString((folder / kLockName).string());
}

}  // namespace sorvain
