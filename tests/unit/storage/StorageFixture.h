#pragma once
// Shared set-up for the storage tests: a clock that stands still, a fresh data root, and small
// helpers to lay out files with chosen modification times.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "TestEnvironment.h"
#include "core/StorageManager.h"
#include "platform/Clock.h"
#include "platform/fake/FakeClock.h"

namespace storage_test {

class StorageFixture : public ::testing::Test {
 protected:
  void SetUp() override { clock = vm::FakeClock::install(); }
  void TearDown() override { vm::Clock::setShared(std::make_shared<vm::SystemClock>()); }

  vm::StorageManager& storage() { return vm::StorageManager::shared(); }

  // Sets the entry's own modification time (a link's, not its target's).
  static bool setModified(const QString& path, const QDateTime& time) {
    qint64 ms = time.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = time_t(ms / 1000);
    times[0].tv_nsec = long(ms % 1000) * 1000000;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
  }
  // An entry last changed `hours` before the clock's now.
  bool age(const QString& path, double hours) {
    return setModified(path, clock->now().addMSecs(qint64(-hours * 3600 * 1000)));
  }
  static bool makeFile(const QString& path, const QByteArray& bytes = "x") {
    return glimmerpad_test::writeFile(path, bytes);
  }
  static bool makeDir(const QString& path) { return QDir().mkpath(path); }
  static bool makeLink(const QString& target, const QString& link) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
  }
  static bool existsNoFollow(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
  }
  static QString readLink(const QString& link) {
    QByteArray buffer(4096, '\0');
    ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer.data(), size_t(buffer.size()));
    return n > 0 ? QFile::decodeName(buffer.left(n)) : QString();
  }
  static unsigned modeOf(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }
  static QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                               QDir::Name);
  }

  std::shared_ptr<vm::FakeClock> clock;
};

}  // namespace storage_test
