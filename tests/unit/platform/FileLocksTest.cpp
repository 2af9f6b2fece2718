// Whether another process holds the application's single-instance lock, seen without taking it,
// and whether the process the kernel names for it still holds it.
#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "PerlLockHolder.h"
#include "TestEnvironment.h"
#include "platform/FileLocks.h"

namespace {

TEST(FileLocks, SeesAHeldLockWithoutTakingIt) {
  const QString path = glimmerpad_test::testHome() + "/.gui.lock";
  EXPECT_FALSE(vm::isFileLockHeld(path)) << "no file";
  ASSERT_TRUE(glimmerpad_test::writeFile(path, ""));
  ASSERT_TRUE(glimmerpad_test::writeFile(path + ".other", ""));
  EXPECT_FALSE(vm::isFileLockHeld(path)) << "nobody holds it";

  const int other = ::open(QFile::encodeName(path + ".other").constData(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(vm::isFileLockHeld(path)) << "a lock on another file";

  const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(vm::isFileLockHeld(path));
  EXPECT_TRUE(vm::isFileLockHeld(path)) << "looking did not take it";

  ::flock(holder, LOCK_UN);
  EXPECT_FALSE(vm::isFileLockHeld(path)) << "released";
  // And the lock is free for the next instance.
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  ::close(holder);
  ::close(other);
}

TEST(FileLocks, AHolderCountsOnlyWhileItStillHoldsTheLock) {
  const QString path = glimmerpad_test::testHome() + "/.gui.lock";
  ASSERT_TRUE(glimmerpad_test::writeFile(path, ""));
  const QString perl = QStringLiteral("/usr/bin/perl");
  struct Case {
    const char* name;
    bool handOver;
    bool heldByUser;
    bool heldByPerl;
  };
  const Case cases[] = {
      {"perl holds it", false, true, true},
      {"only a child of the taker holds it; the taker lives on", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glimmerpad_test::PerlLockHolder holder(path, c.handOver);
    ASSERT_TRUE(glimmerpad_test::waitUntil([&] {
      if (!vm::isFileLockHeld(path)) return false;
      // The hand-over is over once the taker has closed its descriptor.
      return !c.handOver || !vm::holdsFileLock(holder.pid(), path);
    }, std::chrono::seconds(10)));
    EXPECT_EQ(vm::fileLockHolders(path), std::vector<pid_t>{holder.pid()}) << "the kernel names the taker";
    EXPECT_EQ(vm::holdsFileLock(holder.pid(), path), !c.handOver);
    EXPECT_EQ(vm::isFileLockHeldByUser(path, ::getuid()), c.heldByUser);
    EXPECT_EQ(vm::isFileLockHeldByProgram(path, ::getuid(), perl), c.heldByPerl);
    EXPECT_FALSE(vm::isFileLockHeldByProgram(path, ::getuid(), vm::currentProgram())) << "perl is not this program";
  }

  // This program holding it: confirmed as such.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(vm::isFileLockHeldByProgram(path, ::getuid(), vm::currentProgram()));
  EXPECT_FALSE(vm::isFileLockHeldByProgram(path, ::getuid(), perl));
  ::close(fd);
}

// A link at the lock's name is never followed, as the application never locks through one.
TEST(FileLocks, ALinkAtTheNameIsNoLockFile) {
  const QString target = glimmerpad_test::testHome() + "/target";
  const QString path = glimmerpad_test::testHome() + "/.gui.lock";
  ASSERT_TRUE(glimmerpad_test::writeFile(target, ""));
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
  const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(vm::isFileLockHeld(target));
  EXPECT_FALSE(vm::isFileLockHeld(path));
  EXPECT_FALSE(vm::isFileLockHeldByUser(path, ::getuid()));
  ::close(fd);
}

}  // namespace
