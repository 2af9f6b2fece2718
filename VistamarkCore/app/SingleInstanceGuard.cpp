#include "app/SingleInstanceGuard.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/StorageManager.h"

namespace vm {

InstanceLock::~InstanceLock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

QString SingleInstanceGuard::defaultLockPath() {
  return StorageManager::defaultBaseDir() + QStringLiteral("/.gui.lock");
}

std::unique_ptr<InstanceLock> SingleInstanceGuard::acquire(const QString& lockPath) {
  const QByteArray path = QFile::encodeName(lockPath);
  int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::make_unique<InstanceLock>(-1);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InstanceLock>(fd);
}

}  // namespace vm
