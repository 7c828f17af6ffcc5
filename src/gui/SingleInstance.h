#pragma once

#include <QLockFile>
#include <QString>

namespace sorvain {

// Holds the program's lock while it runs, so that a second copy can tell it is not alone.
class SingleInstance {
  public:
    explicit SingleInstance(const QString& lockPath);
    // False when another running copy holds the lock.
    bool Acquired() const { return m_acquired; }

  private:
    QLockFile m_lock;
    bool m_acquired;
};

// The lock in the user's runtime folder that every copy the user starts looks for.
QString DefaultInstanceLockPath();

}  // namespace sorvain
