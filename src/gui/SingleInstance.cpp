#include "gui/SingleInstance.h"

#include <QDir>

namespace sorvain {

SingleInstance::SingleInstance(const QString& lockPath) : m_lock(lockPath) {
    // A lock is never stale by age, only when its owner has died.
    m_lock.setStaleLockTime(0);
    m_acquired = m_lock.tryLock(0);
}

QString DefaultInstanceLockPath() {
    return QDir::temp().filePath("com_merovan_sorvain_release");
}

}  // namespace sorvain
