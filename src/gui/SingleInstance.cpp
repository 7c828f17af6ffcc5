#include "gui/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

namespace sorvain {

SingleInstance::SingleInstance(const QString& lockPath) : m_lock(lockPath) {
    // A lock is never stale by age, only when its owner has died.
    m_lock.setStaleLockTime(0);
    m_acquired = m_lock.tryLock(0);
}

QString DefaultInstanceLockPath() {
    // The user's own runtime folder, so one user's copy never locks out another user.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath("com_merovan_sorvain_release");
}

}  // namespace sorvain
