/*
 * Checks what the storage manager expires, deletes, counts and moves to the Trash, using real
 * files in the captures and sessions folders. Most tests plant entries, set their age with the
 * fixture's helpers, make one call and compare the returned count with a listing of what is left.
 * An entry is removed only if both its name and its kind fit: a session is a real folder, a
 * capture a regular file, and the `latest` link is a case of its own. Retention reaches
 * cleanupExpired through the shared Preferences store, so it has to be stored before the call.
 */
#include <gtest/gtest.h>

#include <limits>

#include "StorageFixture.h"
#include "core/Log.h"
#include "core/Preferences.h"

using namespace storage_test;
using vm::Preferences;

namespace {

// One retention setting with an age on either side of its cutoff. The ages stay at least an hour
// away from it, so the time the test takes to run cannot tip a result.
struct ExpiryCase {
  const char* name;
  std::optional<nlohmann::json> retention;  // stored "StorageRetentionDays"; nothing: absent
  double keptHours;                          // an entry this old stays
  double removedHours;                       // an entry this old goes
};

}  // namespace

TEST_F(StorageFixture, ExpiryCutoffFollowsRetention) {
  // Thirty days are 720 hours, so 696 stays and 744 goes. Zero and negative values fall back to
  // the same 30 days; they mean neither "remove everything" nor "keep forever".
  const ExpiryCase cases[] = {
      {"absent: 30 days", std::nullopt, 29 * 24, 31 * 24},
      {"0: 30 days", 0, 29 * 24, 31 * 24},
      {"negative: 30 days", -3, 29 * 24, 31 * 24},
      {"1 day", 1, 23, 25},
      {"7 days", 7, 6 * 24, 8 * 24},
  };
  for (const auto& c : cases) {
    // The cases share one fixture, and each leaves a kept capture and a kept session behind.
    // Without this the next listing would contain them too.
    storage().cleanupAll();
    storage().ensureDirectories();
    if (c.retention) {
      Preferences::shared().setValue("StorageRetentionDays", *c.retention);
    } else {
      Preferences::shared().remove("StorageRetentionDays");
    }
    QString captures = storage().capturesDir();
    QString sessions = storage().sessionsDir();
    const QString kept = "/20260102-000000-Editor.png", old = "/20260101-000000-region.png";
    // The age is set after the file is made, because creating it stamps the current time. That age
    // decides, not the date in the name, which is the same in every case.
    ASSERT_TRUE(makeFile(captures + kept) && age(captures + kept, c.keptHours));
    ASSERT_TRUE(makeFile(captures + old) && age(captures + old, c.removedHours));
    ASSERT_TRUE(makeDir(sessions + "/20260102-000000.000") && age(sessions + "/20260102-000000.000", c.keptHours));
    ASSERT_TRUE(makeDir(sessions + "/20260101-000000.000") && age(sessions + "/20260101-000000.000", c.removedHours));

    // One capture and one session.
    EXPECT_EQ(storage().cleanupExpired(), 2) << c.name;
    // The names carry a leading slash for joining; mid(1) drops it to match the bare names in the
    // listing.
    EXPECT_EQ(entries(captures), QStringList({kept.mid(1)})) << c.name;
    EXPECT_EQ(entries(sessions), QStringList({"20260102-000000.000"})) << c.name;
  }
}

TEST_F(StorageFixture, ExpiryKeepsLinksAndHiddenEntries) {
  storage().ensureDirectories();
  QString captures = storage().capturesDir();
  QString sessions = storage().sessionsDir();
  const double old = 40 * 24;

  // A session whose folder entry is old, though a file inside was rewritten just now.
  ASSERT_TRUE(makeDir(sessions + "/20260101-000000.000"));
  ASSERT_TRUE(makeFile(sessions + "/20260101-000000.000/notes.md"));
  // Aged last, since adding notes.md gives the folder a new modification time.
  ASSERT_TRUE(age(sessions + "/20260101-000000.000", old));
  ASSERT_TRUE(makeFile(sessions + "/stray.txt") && age(sessions + "/stray.txt", old));
  ASSERT_TRUE(makeFile(sessions + "/.hidden") && age(sessions + "/.hidden", old));
  ASSERT_TRUE(makeDir(sessions + "/20991231-000000.000"));
  storage().updateLatestLink(sessions + "/20260101-000000.000");
  // Aged past the cutoff as well, so that being new cannot be the reason it stays.
  ASSERT_TRUE(age(storage().latestSessionLink(), old));

  ASSERT_TRUE(makeDir(captures + "/bundle") && makeFile(captures + "/bundle/a.png"));
  ASSERT_TRUE(age(captures + "/bundle", old));
  ASSERT_TRUE(makeFile(captures + "/.hidden.png") && age(captures + "/.hidden.png", old));
  ASSERT_TRUE(makeFile(captures + "/20260101-000000.png") && age(captures + "/20260101-000000.png", old));

  // Only the old session and the old capture are ours; a stray file or folder is not.
  EXPECT_EQ(storage().cleanupExpired(), 2);
  // The listing includes hidden names and comes in name order, so the expected lists must be
  // sorted too.
  EXPECT_EQ(entries(sessions), QStringList({".hidden", "20991231-000000.000", "latest", "stray.txt"}));
  EXPECT_EQ(entries(captures), QStringList({".hidden.png", "bundle"}));
  // The link stays even though its target is gone.
  EXPECT_TRUE(existsNoFollow(storage().latestSessionLink()));
}

TEST_F(StorageFixture, HugeRetentionKeepsEverything) {
  // days × 86,400 s would overflow; the clamp means "keep everything".
  struct Case {
    const char* name;
    // Kept as JSON because the largest unsigned value does not fit a signed integer. For the
    // millisecond case, 9223372036854775807 / 86400000 gives 106751991167 whole days, so
    // 106751991168 is the first count whose milliseconds overflow. In seconds the first such count
    // is 106751991167301.
    nlohmann::json retention;
  } cases[] = {
      {"largest signed", std::numeric_limits<int64_t>::max()},
      {"largest unsigned", std::numeric_limits<uint64_t>::max()},
      {"just past the millisecond range", std::numeric_limits<int64_t>::max() / 86400000 + 1},
      {"just past the second range", std::numeric_limits<int64_t>::max() / 86400 + 1},
  };
  storage().ensureDirectories();
  // This is a valid capture name, so only the retention keeps the file. Its time is set to 86,400
  // seconds after the epoch, the same day as in the name.
  QString ancient = storage().capturesDir() + "/19700102-000000.png";
  ASSERT_TRUE(makeFile(ancient));
  ASSERT_TRUE(setModified(ancient, QDateTime::fromSecsSinceEpoch(86400)));
  ASSERT_TRUE(makeDir(storage().sessionsDir() + "/s") && age(storage().sessionsDir() + "/s", 1000));
  for (const auto& c : cases) {
    Preferences::shared().setValue("StorageRetentionDays", c.retention);
    EXPECT_EQ(storage().cleanupExpired(), 0) << c.name;
    EXPECT_TRUE(QFileInfo::exists(ancient)) << c.name;
  }
}

// Nothing has created the folders here; a missing folder counts as empty and is not an error.
TEST_F(StorageFixture, ExpiryWithoutFoldersRemovesNothing) {
  EXPECT_EQ(storage().cleanupExpired(), 0);
  EXPECT_EQ(storage().cleanupAll(), 0);
}

TEST_F(StorageFixture, CleanupAllCountsEveryEntry) {
  storage().ensureDirectories();
  // The two data folders themselves are not counted.
  EXPECT_EQ(storage().cleanupAll(), 0);

  QString captures = storage().capturesDir();
  for (const char* name : {"20260101-000000.png", "20260101-000000-Editor.png", "20260101-000001-region.png"}) {
    ASSERT_TRUE(makeFile(captures + "/" + name));
  }
  // Two calls in a row must give different folders, or the count below would come out one short.
  auto first = storage().createSessionDir();
  auto second = storage().createSessionDir();
  ASSERT_TRUE(makeFile(second.dir + "/region-1.png"));
  storage().updateLatestLink(second.dir);

  // Three captures, two sessions and the `latest` link make six. A session counts once, whatever
  // it holds, so region-1.png adds nothing.
  EXPECT_EQ(storage().cleanupAll(), 6);
  EXPECT_TRUE(entries(captures).isEmpty());
  EXPECT_TRUE(entries(storage().sessionsDir()).isEmpty());
  EXPECT_TRUE(QFileInfo(storage().sessionsDir()).isDir());
}

TEST_F(StorageFixture, CleanupAllNeverFollowsLinks) {
  QString outside = glimmerpad_test::testHome() + "/outside";
  ASSERT_TRUE(makeFile(outside + "/keep.txt"));
  storage().ensureDirectories();
  ASSERT_TRUE(makeLink(outside, storage().capturesDir() + "/link"));
  ASSERT_TRUE(makeLink(outside, storage().sessionsDir() + "/latest"));
  auto session = storage().createSessionDir();
  // A link within a session tests the recursive delete: it has to remove the link and not descend
  // into the folder behind it.
  ASSERT_TRUE(makeLink(outside, session.dir + "/inner-link"));
  // The session and the `latest` link are ours; the link in captures is not.
  EXPECT_EQ(storage().cleanupAll(), 2);
  EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
  EXPECT_FALSE(existsNoFollow(session.dir));
  EXPECT_EQ(entries(storage().capturesDir()), QStringList({"link"}));
}

TEST_F(StorageFixture, DataFoldersBehindLinksLoseNothingThatIsNotOurs) {
  // The person keeps sessions and captures on another disk, in folders of their own.
  const QString disk = glimmerpad_test::testHome() + "/disk";
  const QString theirs = glimmerpad_test::testHome() + "/theirs";
  // 400 days, well past the 30-day default, so age protects none of the entries that carry it.
  const double old = 400 * 24;
  for (const QString& folder : {disk + "/sessions", disk + "/captures"}) {
    ASSERT_TRUE(makeDir(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // Near misses as well as plain strangers: notes.png has the right ending but no timestamp, and
    // the .txt file has the timestamp but the wrong ending.
    for (const QString& name : QStringList{"holiday.jpg", "notes.png", "20200101-000000.txt"}) {
      ASSERT_TRUE(makeFile(folder + "/" + name) && age(folder + "/" + name, old));
    }
    ASSERT_TRUE(makeFile(folder + "/Documents/tax.pdf") && age(folder + "/Documents", old));
    ASSERT_TRUE(makeFile(folder + "/.config") && age(folder + "/.config", old));
  }
  ASSERT_TRUE(makeFile(theirs + "/keep.txt"));
  ASSERT_TRUE(makeFile(theirs + "/photo.png"));
  ASSERT_TRUE(makeDir(storage().baseDir()));
  // The links must stand before ensureDirectories runs. Otherwise it would create real folders
  // under these names and the links could not be made.
  ASSERT_TRUE(makeLink(disk + "/sessions", storage().sessionsDir()));
  ASSERT_TRUE(makeLink(disk + "/captures", storage().capturesDir()));

  storage().ensureDirectories();
  EXPECT_EQ(modeOf(disk + "/sessions"), 0755u) << "a folder we did not make keeps its mode";
  EXPECT_EQ(modeOf(disk + "/captures"), 0755u);

  // Ours, written through the links, and old; links planted with the names we use.
  auto session = storage().createSessionDir();
  // Looked up by its path on the disk, not through the link, to prove where the folder really
  // landed.
  ASSERT_TRUE(QFileInfo(disk + "/sessions/" + session.id).isDir()) << "sessions are written through the link";
  ASSERT_TRUE(makeFile(session.dir + "/region-1.png"));
  ASSERT_TRUE(makeLink(theirs, session.dir + "/inner-link"));
  ASSERT_TRUE(age(session.dir, old));
  ASSERT_TRUE(makeFile(storage().capturesDir() + "/20200101-000000-Editor.png"));
  ASSERT_TRUE(age(storage().capturesDir() + "/20200101-000000-Editor.png", old));
  // Right name and old enough, yet neither may go: both are links, and the files behind them
  // belong to someone else.
  ASSERT_TRUE(makeLink(theirs, storage().sessionsDir() + "/20200101-000000.000"));
  ASSERT_TRUE(makeLink(theirs + "/photo.png", storage().capturesDir() + "/20200101-000001.png"));
  ASSERT_TRUE(age(storage().sessionsDir() + "/20200101-000000.000", old));
  ASSERT_TRUE(age(storage().capturesDir() + "/20200101-000001.png", old));

  const QStringList foreign = {".config", "20200101-000000.txt", "Documents", "holiday.jpg", "notes.png"};
  // The session and the Editor capture, one from each linked folder.
  EXPECT_EQ(storage().cleanupExpired(), 2);
  // Sorted after joining, because the listing is in name order and the surviving link's name falls
  // among the others.
  QStringList sessionsLeft = foreign + QStringList{"20200101-000000.000"};
  QStringList capturesLeft = foreign + QStringList{"20200101-000001.png"};
  sessionsLeft.sort();
  capturesLeft.sort();
  EXPECT_EQ(entries(disk + "/sessions"), sessionsLeft);
  EXPECT_EQ(entries(disk + "/captures"), capturesLeft);
  EXPECT_EQ(entries(theirs), QStringList({"keep.txt", "photo.png"}));

  // cleanupAll ignores age, so a zero here shows that everything left was spared for its name or
  // kind.
  EXPECT_EQ(storage().cleanupAll(), 0);
  EXPECT_EQ(entries(disk + "/sessions"), sessionsLeft);
  EXPECT_EQ(entries(disk + "/captures"), capturesLeft);
  EXPECT_TRUE(QFileInfo::exists(disk + "/sessions/Documents/tax.pdf"));
  EXPECT_EQ(entries(theirs), QStringList({"keep.txt", "photo.png"}));
  EXPECT_EQ(modeOf(disk + "/sessions"), 0755u);
  // The link standing in for the sessions folder is neither removed nor replaced by a real folder.
  EXPECT_TRUE(QFileInfo(storage().sessionsDir()).isSymLink());
}

// None of these names exists on disk, so the text alone decides. A session is eight digits, a
// dash, six digits, a dot and exactly three digits. A capture has the same timestamp, then
// optionally a dash and a label, and ends in lower-case .png.
TEST_F(StorageFixture, OurNamesAreExact) {
  struct Case {
    const char* name;
    bool session;
    bool capture;
  } cases[] = {
      {"20261214-174800.123", true, false},
      {"20261214-174800.png", false, true},
      {"20261214-174800-Firefox Web.png", false, true},
      {"20261214-174800-region.png", false, true},
      {"20261214-174800.12", false, false},
      {"20261214-174800.1234", false, false},
      {"2026121a-174800.123", false, false},
      {"20261214_174800.123", false, false},
      {"20261214-174800x.png", false, false},
      {"20261214-174800.PNG", false, false},
      {"20261214-174800-region.png.txt", false, false},
      {"latest", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vm::StorageManager::isSessionFolderName(c.name), c.session) << c.name;
    EXPECT_EQ(vm::StorageManager::isCaptureFileName(c.name), c.capture) << c.name;
  }
}

TEST_F(StorageFixture, UsageStatsCountFilesNotFolders) {
  storage().ensureDirectories();
  QString captures = storage().capturesDir();
  ASSERT_TRUE(makeFile(captures + "/a.png", QByteArray(1000, 'a')));
  ASSERT_TRUE(makeFile(captures + "/nested/b.png", QByteArray(24, 'b')));
  // Hidden files and anything under a hidden folder are left out. At 5,000 bytes each, either one
  // would plainly upset the totals.
  ASSERT_TRUE(makeFile(captures + "/.hidden", QByteArray(5000, 'h')));
  ASSERT_TRUE(makeFile(captures + "/.cache/inside.png", QByteArray(5000, 'h')));
  auto s = storage().createSessionDir();
  ASSERT_TRUE(makeFile(s.dir + "/region-1.png", QByteArray(300, 'r')));
  ASSERT_TRUE(makeFile(s.dir + "/manifest.md", QByteArray(200, 'm')));
  storage().updateLatestLink(s.dir);

  auto stats = storage().usageStats();
  // a.png and nested/b.png: subfolders are searched but not counted themselves, and 1000 + 24
  // gives 1024 bytes.
  EXPECT_EQ(stats.captureCount, 2);
  EXPECT_EQ(stats.captureBytes, 1024u);
  // The link counts as one entry of its own size; the session behind it is not counted twice.
  uint64_t linkBytes = uint64_t(QFile::encodeName(s.dir).size());
  // Two files and the link; the session folder itself is not counted.
  EXPECT_EQ(stats.sessionCount, 3);
  // 300 + 200 bytes of files, plus the link. A symbolic link's size is the byte length of the path
  // it stores, which here is the full session path.
  EXPECT_EQ(stats.sessionBytes, 500u + linkBytes);
  EXPECT_EQ(stats.totalBytes(), 1524u + linkBytes);
  EXPECT_FALSE(stats.capturesFormatted().isEmpty());
  EXPECT_FALSE(stats.totalFormatted().isEmpty());
}

TEST_F(StorageFixture, UsageStatsOfMissingFoldersAreZero) {
  auto stats = storage().usageStats();
  EXPECT_EQ(stats.captureCount, 0);
  EXPECT_EQ(stats.sessionCount, 0);
  EXPECT_EQ(stats.totalBytes(), 0u);
}

TEST_F(StorageFixture, TrashRefusesWhatIsNotASession) {
  storage().ensureDirectories();
  auto session = storage().createSessionDir();
  ASSERT_TRUE(makeDir(session.dir + "/inner"));
  storage().updateLatestLink(session.dir);
  QString outside = glimmerpad_test::testHome() + "/outside/20260101-000000.000";
  // The folder has a valid session name, so it is refused for its place alone: a session must lie
  // directly in the sessions folder.
  ASSERT_TRUE(makeDir(outside));
  ASSERT_TRUE(makeDir(storage().capturesDir() + "/folder"));
  QString sessions = storage().sessionsDir();

  struct Case {
    const char* name;
    // Several of these only reveal themselves once the path is normalised, such as
    // `sessions/./latest` or the sibling reached through `..`. The relative path names a real
    // session and is still refused.
    QString path;
  } cases[] = {
      {"the latest link", storage().latestSessionLink()},
      {"the latest link, unnormalised", sessions + "/./latest"},
      {"a folder inside a session", session.dir + "/inner"},
      {"a folder outside the root", outside},
      {"the sessions folder itself", sessions},
      {"the sessions folder with a slash", sessions + "/"},
      {"a sibling reached through ..", sessions + "/../captures/folder"},
      {"a relative path", "sessions/" + session.id},
      {"empty", ""},
  };
  vm::LogCapture log;
  for (const auto& c : cases) EXPECT_FALSE(storage().trashSession(c.path)) << c.name;
  // A path that is no session is turned down silently; only a failed move of a session-named path
  // is logged, as TrashFailureIsLogged checks.
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_TRUE(QFileInfo(session.dir + "/inner").isDir());
  EXPECT_TRUE(QFileInfo(outside).isDir());
  EXPECT_TRUE(QFileInfo(storage().capturesDir() + "/folder").isDir());
  EXPECT_TRUE(QFileInfo(storage().latestSessionLink()).isSymLink());
}

TEST_F(StorageFixture, TrashingTheLatestSessionRemovesTheLink) {
  auto older = storage().createSessionDir();
  auto newest = storage().createSessionDir();
  ASSERT_TRUE(makeFile(newest.dir + "/region-1.png"));
  storage().updateLatestLink(newest.dir);

  EXPECT_TRUE(storage().trashSession(older.dir));
  EXPECT_FALSE(QFileInfo::exists(older.dir));
  // The link points at the newer session, so trashing the older one leaves it alone.
  EXPECT_TRUE(QFileInfo(storage().latestSessionLink()).isSymLink());

  // Given in unnormalised form, still the folder the link points at.
  EXPECT_TRUE(storage().trashSession(storage().sessionsDir() + "/../sessions/" + newest.id));
  EXPECT_FALSE(QFileInfo::exists(newest.dir));
  // With its target gone a leftover link would look absent to QFileInfo::exists, so the link
  // itself is checked.
  EXPECT_FALSE(existsNoFollow(storage().latestSessionLink()));

  // Both went to the freedesktop Trash, contents intact.
  QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Trash";
  EXPECT_TRUE(QFileInfo::exists(trash + "/files/" + newest.id + "/region-1.png"));
  // The entry in `info` pairs by name with the folder in `files`; other programs need it to know
  // where to restore the folder.
  EXPECT_TRUE(QFileInfo::exists(trash + "/info/" + newest.id + ".trashinfo"));
  EXPECT_TRUE(QFileInfo::exists(trash + "/files/" + older.id));
}

TEST_F(StorageFixture, TrashFailureIsLogged) {
  storage().ensureDirectories();
  vm::LogCapture log;
  // The path has the form of a session but nothing is there, so it gets past the refusals and
  // fails at the move.
  EXPECT_FALSE(storage().trashSession(storage().sessionsDir() + "/20260101-000000.000"));
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines()[0].startsWith("glimmerpad: failed to trash session 20260101-000000.000: "))
      << log.lines()[0].toStdString();
  // A longer line than the prefix means some reason follows it; its wording is left open.
  EXPECT_GT(log.lines()[0].size(), QString("glimmerpad: failed to trash session 20260101-000000.000: ").size());
}
