#include "app/SingleInstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/StorageManager.h"
#include "platform/FileLocks.h"

namespace vm {

InstanceLock::~InstanceLock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

QString SingleInstanceGuard::defaultLockPath() {
  return StorageManager::defaultBaseDir() + QStringLiteral("/.gui.lock");
}

bool SingleInstanceGuard::makeFolderPrivate(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  if (::mkdir(path.constData(), 0700) != 0 && errno == ENOENT) {
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(path.constData(), 0700);
  }
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0;
  if (ok && st.st_uid == ::getuid() && (st.st_mode & 077) != 0) (void)::fchmod(fd, st.st_mode & 0700);
  ::close(fd);
  return ok;
}

namespace {

// The lock file, opened or created 0600 and ours; -1 when it cannot be.
int openLockFile(const QByteArray& path) {
  // A link at the name would create or lock a file wherever it points: never followed (the
  // program then runs without the lock, as for any lock file it cannot open). Nor is anything
  // but a regular file taken as the lock.
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return -1;
    }
    if (st.st_uid == ::getuid()) {
      if ((st.st_mode & 077) != 0) (void)::fchmod(fd, 0600);
      return fd;
    }
    // Someone else's file in our folder: replaced by one of ours.
    ::close(fd);
    if (::unlink(path.constData()) != 0) return -1;
  }
  return -1;
}

}  // namespace

std::unique_ptr<InstanceLock> SingleInstanceGuard::acquire(const QString& lockPath) {
  makeFolderPrivate(QFileInfo(lockPath).absolutePath());
  const QByteArray path = QFile::encodeName(lockPath);
  int fd = openLockFile(path);
  if (fd < 0) return std::make_unique<InstanceLock>(-1);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<InstanceLock>(fd);
  ::close(fd);
  // Held. By a program of this user: another instance runs.
  const std::vector<pid_t> holders = fileLockHolders(lockPath);
  if (holders.empty() || isFileLockHeldByUser(lockPath, ::getuid())) return nullptr;
  // Only by others' processes, through a file that was readable to them: a new file takes its
  // place, which they cannot open.
  if (::unlink(path.constData()) != 0) return nullptr;
  fd = openLockFile(path);
  if (fd < 0) return std::make_unique<InstanceLock>(-1);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InstanceLock>(fd);
}

}  // namespace vm
