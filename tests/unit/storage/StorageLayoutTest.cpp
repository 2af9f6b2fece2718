/*
 * Checks where StorageManager puts its data and how it creates session folders, by calling the
 * shared instance and then looking at the real files, links and modes on disk. The root comes from
 * the StorageBaseDirectory preference or, failing that, from the home folder, and the captures and
 * sessions paths hang off it. Session names come from the fixture's fake clock, which moves just
 * when a test sets or advances it. Several tests compare the whole listing of the sessions folder,
 * so they need it empty at the start.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "StorageFixture.h"
#include "core/Preferences.h"

using namespace storage_test;
using vm::Preferences;
using vm::StorageManager;

namespace {
QString home() { return QDir::homePath(); }
}  // namespace

TEST_F(StorageFixture, SharedIsOneInstance) { EXPECT_EQ(&StorageManager::shared(), &storage()); }

TEST_F(StorageFixture, LayoutUnderTheRoot) {
  QString root = home() + "/.glimmerpad";
  EXPECT_EQ(storage().baseDir(), root);
  EXPECT_EQ(StorageManager::defaultBaseDir(), root);
  EXPECT_EQ(storage().capturesDir(), root + "/captures");
  EXPECT_EQ(storage().sessionsDir(), root + "/sessions");
  EXPECT_EQ(storage().latestSessionLink(), root + "/sessions/latest");
  EXPECT_EQ(storage().vlmDaemonInfo(), root + "/vlm-daemon.json");
}

TEST_F(StorageFixture, OnlyAnAbsoluteBaseDirectoryIsUsed) {
  struct Case {
    const char* name;
    nlohmann::json stored;
    QString expectedRoot;  // empty: the default root
  } cases[] = {
      {"absolute path", "/srv/glimmer", "/srv/glimmer"},
      {"absolute, used unchanged", "/srv/../srv/glimmer/", "/srv/../srv/glimmer/"},
      {"relative path", "data/glimmer", ""},
      {"dot", ".", ""},
      {"tilde is not expanded", "~/glimmer", ""},
      {"empty text", "", ""},
      {"not text", 42, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Preferences::shared().setValue("StorageBaseDirectory", c.stored));
    QString expected = c.expectedRoot.isEmpty() ? StorageManager::defaultBaseDir() : c.expectedRoot;
    EXPECT_EQ(storage().baseDir(), expected) << c.name;
  }
  // A trailing slash on the root does not double the separator.
  Preferences::shared().setValue("StorageBaseDirectory", "/srv/glimmer/");
  EXPECT_EQ(storage().sessionsDir(), "/srv/glimmer/sessions");
}

// Dots alone do not disqualify a name: . and .. fail but ..hidden passes. A slash fails it in each
// position tried, and so does an embedded null character, at which a C file call would cut the
// name short.
TEST_F(StorageFixture, ValidSessionIds) {
  struct Case {
    QString id;
    bool valid;
  } cases[] = {
      {"20260314-092653.589", true}, {"my session", true},   {"..hidden", true},
      {"", false},                   {".", false},            {"..", false},
      {"a/b", false},                {"../etc", false},       {"/abs", false},
      {QString("a") + QChar(0) + "b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StorageManager::isValidSessionId(c.id), c.valid) << c.id.toStdString();
}

TEST_F(StorageFixture, SessionDirNeverLeavesTheSessionsFolder) {
  QString sessions = storage().sessionsDir();
  EXPECT_EQ(storage().sessionDir("20260314-092653.589"), sessions + "/20260314-092653.589");
  for (QString bad : {QString(""), QString("."), QString(".."), QString("../captures"),
                      QString("/etc"), QString("a/../../x")}) {
    QString dir = storage().sessionDir(bad);
    // path() works on the text alone, so sessions/.. also has sessions as its parent and would
    // pass here. The cleanPath check below catches that one, since cleaning it gives the folder
    // above.
    EXPECT_EQ(QFileInfo(dir).path(), sessions) << bad.toStdString();
    EXPECT_NE(dir, sessions) << bad.toStdString();
    EXPECT_EQ(QDir::cleanPath(dir), dir) << bad.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir)) << bad.toStdString();
  }
}

// Comparing prefixes as plain text would turn /home/alice/x into ~ice/x; the match has to end at a
// slash or at the end of the path.
TEST_F(StorageFixture, DisplayPathReplacesHomeAtComponentBoundary) {
  QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", "/home/al");
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/home/al", "~"},
      {"/home/al/", "~/"},
      {"/home/al/x/y.png", "~/x/y.png"},
      {"/home/alice/x", "/home/alice/x"},
      {"/home/al.bak", "/home/al.bak"},
      {"/home", "/home"},
      {"/tmp/home/al/x", "/tmp/home/al/x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(storage().displayPath(c.path), c.expected) << c.path;
  qputenv("HOME", savedHome);
}

TEST_F(StorageFixture, DirectoriesArePrivate) {
  storage().ensureDirectories();
  QString root = storage().baseDir();
  for (QString dir : {root, storage().capturesDir(), storage().sessionsDir()}) {
    EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_EQ(modeOf(dir), 0700u) << dir.toStdString();
  }
  auto session = storage().createSessionDir();
  EXPECT_EQ(modeOf(session.dir), 0700u);

  // A folder the person chose keeps its own mode; what is made inside it is private.
  QString chosen = home() + "/Documents";
  ASSERT_TRUE(makeDir(chosen));
  ::chmod(QFile::encodeName(chosen).constData(), 0755);
  // The chmod above comes first because the mode mkpath leaves depends on the umask. 0755 differs
  // from 0700, so a tightening of the chosen folder would show.
  storage().setBaseDirectory(chosen);
  EXPECT_EQ(modeOf(chosen), 0755u);
  EXPECT_EQ(modeOf(chosen + "/sessions"), 0700u);
  EXPECT_EQ(modeOf(chosen + "/captures"), 0700u);
}

TEST_F(StorageFixture, SessionIdIsLocalTimeToTheMillisecond) {
  clock->set(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589), Qt::LocalTime));
  auto session = storage().createSessionDir();
  EXPECT_EQ(session.id, "20260314-092653.589");
  EXPECT_EQ(session.dir, storage().sessionsDir() + "/20260314-092653.589");
  EXPECT_TRUE(QFileInfo(session.dir).isDir());

  // An instant given in UTC is still named by the local time.
  QDateTime instant(QDate(2026, 12, 31), QTime(23, 59, 59, 7), Qt::UTC);
  clock->set(instant);
  // Worked out at run time because the answer depends on the zone: at UTC it is
  // 20261231-235959.007, one hour east 20270101-005959.007. The 7 milliseconds are padded to three
  // digits.
  QString expected = instant.toLocalTime().toString("yyyyMMdd-HHmmss.zzz");
  EXPECT_EQ(storage().createSessionDir().id, expected);
  EXPECT_TRUE(QRegularExpression("^\\d{8}-\\d{6}\\.\\d{3}$").match(expected).hasMatch());
}

TEST_F(StorageFixture, SessionsInOneMillisecondGetTheirOwnFolders) {
  // The clock stands still: every call happens "in the same millisecond".
  clock->set(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 998), Qt::LocalTime));
  // Starting at .998 forces a carry: the third name needs 1000 milliseconds, which must roll over
  // into second 54 and not be written as .1000.
  auto first = storage().createSessionDir();
  auto second = storage().createSessionDir();
  auto third = storage().createSessionDir();
  EXPECT_EQ(first.id, "20260314-092653.998");
  EXPECT_EQ(second.id, "20260314-092653.999");
  EXPECT_EQ(third.id, "20260314-092654.000");
  for (const auto& s : {first, second, third}) EXPECT_TRUE(QFileInfo(s.dir).isDir()) << s.id.toStdString();

  // A plain file holding the next name is skipped as well.
  ASSERT_TRUE(makeFile(storage().sessionsDir() + "/20260314-092654.001"));
  // The clock still reads .998, so the search has to get past three folders and the file before it
  // finds .002 free.
  EXPECT_EQ(storage().createSessionDir().id, "20260314-092654.002");
}

TEST_F(StorageFixture, ConcurrentSessionsNeverShareAFolder) {
  storage().ensureDirectories();
  std::mutex mutex;
  QStringList dirs;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // Creation runs outside the lock so the four threads really compete for the same names;
        // the mutex guards just the shared list.
        auto s = storage().createSessionDir();
        std::lock_guard lock(mutex);
        dirs.append(s.dir);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(dirs.size(), 200);
  EXPECT_EQ(QSet<QString>(dirs.begin(), dirs.end()).size(), 200);
  EXPECT_EQ(entries(storage().sessionsDir()).size(), 200);
}

TEST_F(StorageFixture, SessionFolderFailureStillReturnsThePair) {
  // A file where the sessions folder belongs: nothing can be created, nothing crashes.
  ASSERT_TRUE(makeFile(storage().sessionsDir()));
  // Skipping over taken names must stop when the parent is unusable, or this call would loop for
  // ever. The id is the clock's starting time with no step forward.
  auto session = storage().createSessionDir();
  EXPECT_EQ(session.id, "20260314-092653.589");
  EXPECT_EQ(session.dir, storage().sessionsDir() + "/20260314-092653.589");
  EXPECT_FALSE(QFileInfo::exists(session.dir));
}

TEST_F(StorageFixture, BaseDirectorySwitchesAndResets) {
  QString other = home() + "/elsewhere/data";
  storage().setBaseDirectory(other);
  EXPECT_EQ(storage().baseDir(), other);
  EXPECT_TRUE(QFileInfo(other + "/captures").isDir());
  EXPECT_TRUE(QFileInfo(other + "/sessions").isDir());
  auto session = storage().createSessionDir();
  EXPECT_EQ(QFileInfo(session.dir).path(), other + "/sessions");
  EXPECT_TRUE(QFileInfo(session.dir).isDir());

  storage().setBaseDirectory(std::nullopt);
  EXPECT_EQ(storage().baseDir(), home() + "/.glimmerpad");
  EXPECT_TRUE(QFileInfo(home() + "/.glimmerpad/sessions").isDir());
  clock->advanceMs(1);
  EXPECT_EQ(QFileInfo(storage().createSessionDir().dir).path(), home() + "/.glimmerpad/sessions");
  // Nothing moved: the old root keeps its session.
  EXPECT_TRUE(QFileInfo(session.dir).isDir());
}

TEST_F(StorageFixture, RelativeBaseDirectoryNeverTouchesTheCurrentDirectory) {
  QString work = home() + "/work";
  // The bait sits where a root of . would put its sessions once the current directory is work, so
  // a clean-up run on that root would reach it.
  ASSERT_TRUE(makeDir(work + "/sessions"));
  ASSERT_TRUE(makeFile(work + "/sessions/precious.txt"));
  QString savedCwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(work));
  storage().setBaseDirectory(QString("."));
  EXPECT_EQ(storage().baseDir(), StorageManager::defaultBaseDir());
  storage().cleanupAll();
  EXPECT_TRUE(QFileInfo::exists(work + "/sessions/precious.txt"));
  QDir::setCurrent(savedCwd);
}

TEST_F(StorageFixture, LatestLinkPointsAtTheNewestSession) {
  EXPECT_FALSE(storage().latestSessionDir().has_value());  // no link yet
  auto a = storage().createSessionDir();
  clock->advanceMs(5);
  auto b = storage().createSessionDir();
  storage().updateLatestLink(a.dir);
  storage().updateLatestLink(b.dir);
  QString link = storage().latestSessionLink();
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  // The link holds the session path as it was passed in, while latestSessionDir resolves it. The
  // two differ if the home folder is itself reached through a link, hence canonicalFilePath in the
  // next check.
  EXPECT_EQ(readLink(link), b.dir);
  EXPECT_EQ(storage().latestSessionDir(), QFileInfo(b.dir).canonicalFilePath());
  // No temporary link is left behind.
  EXPECT_EQ(entries(storage().sessionsDir()), QStringList({a.id, b.id, "latest"}));

  // A target that is gone reads as no latest session.
  QDir(b.dir).removeRecursively();
  // lstat looks at the link itself, so it still finds the link after its target is gone; an
  // existence check that follows links would say no.
  EXPECT_TRUE(existsNoFollow(link));
  EXPECT_FALSE(storage().latestSessionDir().has_value());
}

TEST_F(StorageFixture, LatestLinkReplacesAPlainFileButNeverAFolder) {
  storage().ensureDirectories();
  auto s = storage().createSessionDir();
  QString link = storage().latestSessionLink();
  ASSERT_TRUE(makeFile(link, "stray"));
  storage().updateLatestLink(s.dir);
  EXPECT_TRUE(QFileInfo(link).isSymLink());

  ::unlink(QFile::encodeName(link).constData());
  // The file inside makes latest a folder, and one that is not empty, so replacing it would lose
  // data. The unlink above first frees the name.
  ASSERT_TRUE(makeFile(link + "/kept.txt"));
  storage().updateLatestLink(s.dir);
  EXPECT_TRUE(QFileInfo::exists(link + "/kept.txt"));
  EXPECT_EQ(entries(storage().sessionsDir()), QStringList({s.id, "latest"}));
}

// Removing the old link and then making a new one leaves a gap in which lstat fails. The reader
// loop hunts for that gap, so an update has to swap the link in one step.
TEST_F(StorageFixture, ReadersNeverFindTheLatestLinkMissing) {
  auto a = storage().createSessionDir();
  auto b = storage().createSessionDir();
  storage().updateLatestLink(a.dir);
  QString link = storage().latestSessionLink();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) storage().updateLatestLink(i % 2 ? a.dir : b.dir);
    done = true;
  });
  int missing = 0;
  int reads = 0;
  while (!done || reads < 100) {
    if (!existsNoFollow(link)) ++missing;
    ++reads;
  }
  // No assertion that returns early may stand between starting the thread and this join:
  // destroying a joinable std::thread ends the process.
  writer.join();
  EXPECT_EQ(missing, 0) << "of " << reads << " reads";
}
