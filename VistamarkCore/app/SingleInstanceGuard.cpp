#include "app/SingleInstanceGuard.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
  // A link at the name would create or lock a file wherever it points: never followed (the
  // program then runs without the lock, as for any lock file it cannot open). Nor is anything
  // but a regular file taken as the lock.
  int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return std::make_unique<InstanceLock>(-1);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::make_unique<InstanceLock>(-1);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InstanceLock>(fd);
}

}  // namespace vm
