#pragma once
// One menu-bar application per user: an exclusive advisory lock on ".gui.lock" in the default
// data directory. The lock belongs to the open descriptor, so the system drops it however the
// process ends, and a file left behind by a crashed instance never blocks the next start.
// The folder is private to the user (0700) and the lock file too (0600): no other user can
// open it, and a lock that another user's process took on an older, readable file is not taken
// for a running instance.
#include <QString>

#include <memory>

namespace vm {

class InstanceLock final {
 public:
  explicit InstanceLock(int fd) : fd_(fd) {}
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // The locked descriptor, or -1 when the lock file could not be opened (no protection).
  int fd() const { return fd_; }

 private:
  int fd_;
};

class SingleInstanceGuard {
 public:
  // ".gui.lock" in ".glimmerpad" in the home folder, wherever the data directory was moved.
  static QString defaultLockPath();

  // Creates `folder` with mode 0700, or takes group and other access away from an existing one
  // that belongs to this user (a link is left alone). False when it is not a folder then.
  static bool makeFolderPrivate(const QString& folder);

  // Null when an instance of this program holds the lock (a process of this user running this
  // executable that still has the file locked), or when locking fails; a lock with fd -1 when the
  // file cannot be opened, so the caller runs unprotected. A lock held by anything else (another
  // user's process, a process that inherited the descriptor of an instance that has ended) is no
  // instance: a new lock file takes the old one's place. The lock's folder is made private first.
  // The descriptor is close-on-exec: a program the application starts never inherits the lock and
  // never keeps it alive after we are gone.
  static std::unique_ptr<InstanceLock> acquire(const QString& lockPath);
};

}  // namespace vm
