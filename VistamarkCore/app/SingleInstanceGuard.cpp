#include "app/SingleInstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <thread>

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

// Whether an instance of this program holds the lock: its holder is a process of this user
// running this executable that still has the file open and locked. The kernel names the process
// that took the lock, which may have ended while a child it started keeps the descriptor, and its
// id may belong to another of the person's processes by now.
bool heldByInstance(const QString& lockPath) {
  return isFileLockHeldByProgram(lockPath, ::getuid(), currentProgram());
}

// A lock on the lock file's folder while a start replaces the lock file: two starts that both
// find it held by no instance must not both put a file of their own there.
class FolderLock {
 public:
  explicit FolderLock(const QString& folder) {
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The other start holds it only for a few system calls; bounded all the same.
    for (int attempt = 0; fd_ >= 0 && attempt < 200; ++attempt) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The lock taken on the file at `path`, opened anew; null when it is held, a lock with fd -1
// when the file cannot be opened.
std::unique_ptr<InstanceLock> lockFileAt(const QByteArray& path) {
  const int fd = openLockFile(path);
  if (fd < 0) return std::make_unique<InstanceLock>(-1);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<InstanceLock>(fd);
  ::close(fd);
  return nullptr;
}

// Whether the held lock file at `lockPath` means another instance runs: the kernel names nobody
// (no /proc to ask), or an instance of ours holds it.
bool anotherInstanceHolds(const QString& lockPath) {
  return fileLockHolders(lockPath).empty() || heldByInstance(lockPath);
}

}  // namespace

std::unique_ptr<InstanceLock> SingleInstanceGuard::acquire(const QString& lockPath) {
  const QString folder = QFileInfo(lockPath).absolutePath();
  makeFolderPrivate(folder);
  const QByteArray path = QFile::encodeName(lockPath);
  if (std::unique_ptr<InstanceLock> lock = lockFileAt(path)) return lock;
  if (anotherInstanceHolds(lockPath)) return nullptr;
  // Held by no instance of ours: by another user's process (through a file that was readable to
  // them), or by a process that inherited an ended instance's descriptor. A new file takes its
  // place, one start at a time.
  FolderLock oneAtATime(folder);
  if (!oneAtATime.held()) return nullptr;
  // Another start may have replaced it meanwhile.
  if (std::unique_ptr<InstanceLock> lock = lockFileAt(path)) return lock;
  if (anotherInstanceHolds(lockPath)) return nullptr;
  if (::unlink(path.constData()) != 0) return nullptr;
  return lockFileAt(path);
}

}  // namespace vm
