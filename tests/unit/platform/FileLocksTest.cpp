// Whether another process holds the application's single-instance lock, seen without taking it.
#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

}  // namespace
