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

// The lock that every copy the user starts looks for: in the user's runtime folder, or without
// one in ~/.cache/Sorvain (made mode 0700), never in a folder others share. Empty, with the
// reason in refusal, when the folder is not the user's own: another user must not be able to
// hold it.
QString DefaultInstanceLockPath(QString& refusal);

}  // namespace sorvain
