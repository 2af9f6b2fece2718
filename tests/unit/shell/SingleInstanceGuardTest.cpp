#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PerlLockHolder.h"
#include "TestEnvironment.h"
#include "app/SingleInstanceGuard.h"
#include "core/StorageManager.h"
#include "platform/FileLocks.h"

extern char** environ;

namespace vm {
namespace {

QString lockPathInTestHome() {
  QDir().mkpath(glimmerpad_test::testHome() + "/.glimmerpad");
  return glimmerpad_test::testHome() + "/.glimmerpad/.gui.lock";
}

TEST(SingleInstanceGuard, LockLivesInTheDefaultDataDirectoryWhereverDataWasMoved) {
  StorageManager::shared().setBaseDirectory(glimmerpad_test::testHome() + "/elsewhere");
  EXPECT_EQ(SingleInstanceGuard::defaultLockPath(),
            glimmerpad_test::testHome() + "/.glimmerpad/.gui.lock");
}

TEST(SingleInstanceGuard, SecondHolderIsRefusedUntilTheFirstReleases) {
  const QString path = lockPathInTestHome();
  auto first = SingleInstanceGuard::acquire(path);
  ASSERT_TRUE(first);
  EXPECT_GE(first->fd(), 0);
  EXPECT_TRUE(QFileInfo(path).isFile());
  EXPECT_EQ(QFileInfo(path).size(), 0) << "the lock file stays empty";

  // A lock is per open file, so a second open in this process contends like another instance.
  EXPECT_FALSE(SingleInstanceGuard::acquire(path));

  first.reset();
  auto again = SingleInstanceGuard::acquire(path);
  ASSERT_TRUE(again);
  EXPECT_GE(again->fd(), 0);
  EXPECT_TRUE(QFileInfo(path).exists()) << "the lock file is never deleted";
}

TEST(SingleInstanceGuard, LeftoverLockFileOfAKilledInstanceDoesNotBlock) {
  const QString path = lockPathInTestHome();
  ASSERT_TRUE(glimmerpad_test::writeFile(path, {}));
  auto lock = SingleInstanceGuard::acquire(path);
  ASSERT_TRUE(lock);
  EXPECT_GE(lock->fd(), 0);
}

TEST(SingleInstanceGuard, UnopenableLockFileRunsUnprotectedEveryTime) {
  // CI runs as root: a plain file where the folder should be makes the open fail.
  const QString blocker = glimmerpad_test::testHome() + "/.glimmerpad";
  ASSERT_TRUE(glimmerpad_test::writeFile(blocker, "not a folder"));
  auto first = SingleInstanceGuard::acquire(blocker + "/.gui.lock");
  auto second = SingleInstanceGuard::acquire(blocker + "/.gui.lock");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->fd(), -1);
  EXPECT_EQ(second->fd(), -1);
}

// A link at the lock's name is never followed: nothing is created or locked where it points, and
// the program runs without the lock as for any lock file it cannot open.
TEST(SingleInstanceGuard, ALinkedLockFileIsNeverFollowed) {
  const QString path = lockPathInTestHome();
  const QString target = glimmerpad_test::testHome() + "/elsewhere-created";
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
  auto lock = SingleInstanceGuard::acquire(path);
  ASSERT_TRUE(lock);
  EXPECT_EQ(lock->fd(), -1);
  EXPECT_FALSE(QFileInfo::exists(target)) << "no file made at the link's target";

  // Nor is a FIFO waited on or taken for the lock.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  auto fifo = SingleInstanceGuard::acquire(path);
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->fd(), -1);
}

TEST(SingleInstanceGuard, DescriptorIsCloseOnExec) {
  auto lock = SingleInstanceGuard::acquire(lockPathInTestHome());
  ASSERT_TRUE(lock);
  EXPECT_TRUE(::fcntl(lock->fd(), F_GETFD) & FD_CLOEXEC);
}

// An instance starts another program (a file manager, a mail client) and then ends without
// unlocking. The program must not keep the lock: the next instance starts.
// Everything happens in this process (no fork: a forked copy of a threaded test process may hang
// or fail inside the allocator); the instance "ends" by closing its descriptor without unlocking.
TEST(SingleInstanceGuard, ProgramStartedByTheAppDoesNotKeepTheLockAfterTheAppIsGone) {
  const QString path = lockPathInTestHome();
  auto lock = SingleInstanceGuard::acquire(path);
  ASSERT_TRUE(lock);
  const int fd = lock->fd();
  ASSERT_GE(fd, 0);

  char sleepPath[] = "/bin/sleep";
  char seconds[] = "60";
  char* args[] = {sleepPath, seconds, nullptr};
  pid_t started = 0;
  ASSERT_EQ(::posix_spawn(&started, sleepPath, nullptr, nullptr, args, environ), 0);

  // Ends like a crash: no unlock, the descriptor simply goes (the guard object is let go unused).
  (void)lock.release();
  ::close(fd);
  ASSERT_EQ(::kill(started, 0), 0) << "the started program still runs";

  // The kernel lets posix_spawn return a moment before it closes the program's close-on-exec
  // descriptors, so the lock may stay taken for that moment; a leaked descriptor keeps it taken
  // for as long as the program runs.
  std::unique_ptr<InstanceLock> next;
  EXPECT_TRUE(glimmerpad_test::waitUntil([&] {
    next = SingleInstanceGuard::acquire(path);
    return next && next->fd() >= 0;
  }, std::chrono::seconds(5)));

  ::kill(started, SIGKILL);
  ::waitpid(started, nullptr, 0);
}

unsigned modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(SingleInstanceGuard, TheFolderAndTheLockArePrivateToTheUser) {
  struct Case {
    const char* name;
    unsigned folderMode;  // 0: no folder yet
    unsigned lockMode;    // 0: no lock file yet
  };
  const Case cases[] = {
      {"a fresh home", 0, 0},
      {"an older folder and lock open to everyone", 0755, 0644},
      {"a folder open to its group, a lock writable by all", 0750, 0666},
  };
  for (const Case& c : cases) {
    const QString folder = glimmerpad_test::testHome() + "/.glimmerpad";
    QDir(folder).removeRecursively();
    if (c.folderMode) {
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
    }
    if (c.lockMode) {
      ASSERT_TRUE(glimmerpad_test::writeFile(folder + "/.gui.lock", {}));
      ASSERT_EQ(::chmod(QFile::encodeName(folder + "/.gui.lock").constData(), c.lockMode), 0);
    }
    auto lock = SingleInstanceGuard::acquire(folder + "/.gui.lock");
    ASSERT_TRUE(lock) << c.name;
    EXPECT_GE(lock->fd(), 0) << c.name;
    EXPECT_EQ(modeOf(folder), 0700u) << c.name;
    EXPECT_EQ(modeOf(folder + "/.gui.lock"), 0600u) << c.name;
  }
}

// Another user's process took the lock while the file was readable to them (an older folder of
// mode 0755): that is no instance of ours. The launcher does not wait for it, and the
// application starts, on a new lock file that other users cannot open.
TEST(SingleInstanceGuard, ALockThatAnotherUsersProcessHoldsIsNoInstanceOfOurs) {
  if (::getuid() != 0) GTEST_SKIP() << "running a process as another user needs root";
  constexpr uid_t kNobody = 65534;
  const QString path = lockPathInTestHome();
  ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755), 0);
  ASSERT_TRUE(glimmerpad_test::writeFile(path, {}));
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

  // The file is opened as descriptor 3 before the user changes, as the other user could open it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const QByteArray encoded = QFile::encodeName(path);
  posix_spawn_file_actions_addopen(&actions, 3, encoded.constData(), O_RDONLY, 0);
  const std::string uid = "--reuid=" + std::to_string(kNobody), gid = "--regid=" + std::to_string(kNobody);
  const char* args[] = {"/usr/bin/setpriv", uid.c_str(), gid.c_str(), "--clear-groups", "/usr/bin/perl", "-e",
                        "open(my $f, '<&=3') or die; flock($f, 2) or die; sleep 60", nullptr};
  pid_t holder = 0;
  ASSERT_EQ(::posix_spawn(&holder, args[0], &actions, nullptr, const_cast<char**>(args), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return isFileLockHeld(path); }, std::chrono::seconds(10)));
  EXPECT_TRUE(isFileLockHeldByUser(path, kNobody));
  EXPECT_FALSE(isFileLockHeldByUser(path, ::getuid())) << "the launcher would wait for an app that is not there";

  auto lock = SingleInstanceGuard::acquire(path);
  ASSERT_TRUE(lock) << "the application would say it is already running";
  EXPECT_GE(lock->fd(), 0);
  EXPECT_TRUE(isFileLockHeldByUser(path, ::getuid()));
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
}

// The kernel names the process that took a lock. An instance that ended while a process it
// started kept the descriptor leaves a lock that no instance holds, though its id may now belong
// to another process of the person; nor is a lock another program holds an instance of ours. The
// application starts on a new lock file, which the next start finds held.
TEST(SingleInstanceGuard, ALockNoInstanceOfOursHoldsDoesNotStopTheStart) {
  struct Case {
    const char* name;
    bool handOver;
  };
  for (const Case& c : {Case{"kept by a child; the taker's id is another process now", true},
                        Case{"held by another program", false}}) {
    SCOPED_TRACE(c.name);
    const QString path = lockPathInTestHome();
    QFile::remove(path);
    ASSERT_TRUE(glimmerpad_test::writeFile(path, {}));
    glimmerpad_test::PerlLockHolder holder(path, c.handOver);
    ASSERT_TRUE(glimmerpad_test::waitUntil([&] {
      return isFileLockHeld(path) && (!c.handOver || !holdsFileLock(holder.pid(), path));
    }, std::chrono::seconds(10)));

    auto lock = SingleInstanceGuard::acquire(path);
    ASSERT_TRUE(lock) << "the application would say it is already running";
    EXPECT_GE(lock->fd(), 0);
    EXPECT_TRUE(isFileLockHeldByProgram(path, ::getuid(), currentProgram())) << "the new lock file is ours";
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_FALSE(SingleInstanceGuard::acquire(path)) << "and the next start finds it held";
  }
}

}  // namespace
}  // namespace vm
