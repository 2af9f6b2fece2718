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

#include "TestEnvironment.h"
#include "app/SingleInstanceGuard.h"
#include "core/StorageManager.h"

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

}  // namespace
}  // namespace vm
