// The preferences file as something outside may leave it: broken, deeply nested, huge, not a
// file at all, or rewritten by the other process.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "TestEnvironment.h"
#include "core/AtomicFile.h"
#include "core/Log.h"
#include "core/Preferences.h"

using vm::Preferences;

namespace {

Preferences& prefs() { return Preferences::shared(); }

QString prefsPath() { return prefs().filePath(); }
QString prefsDir() { return QFileInfo(prefsPath()).absolutePath(); }

QStringList unreadableCopies() {
  return QDir(prefsDir()).entryList({"preferences.json.unreadable-*"},
                                    QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name);
}

std::string nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(size_t(levels), '}');
  return text;
}

struct UnreadableCase {
  const char* name;
  std::function<bool()> plant;  // lays out what is found at the path
  bool keepsBytes;              // a file whose bytes the moved copy must keep
};

}  // namespace

TEST(PreferencesFile, UnreadableFileReadsAsDefaultsAndIsMovedAsideBeforeTheFirstWrite) {
  const QByteArray huge = "{\"HasOnboarded\":true" + QByteArray(Preferences::kMaxFileBytes, ' ') + "}";
  auto plantBytes = [](QByteArray bytes) {
    return [bytes] { return glimmerpad_test::writeFile(prefsPath(), bytes); };
  };
  const UnreadableCase cases[] = {
      {"not JSON", plantBytes("{\"HasOnboarded\":true,"), true},
      {"not an object", plantBytes("[{\"HasOnboarded\":true}]"), true},
      {"nested 10,000 levels", plantBytes(QByteArray::fromStdString(nested(10000))), true},
      {"nested 100,000 levels", plantBytes(QByteArray::fromStdString(nested(100000))), true},
      {"larger than 1 MiB", plantBytes(huge), true},
      {"a FIFO", [] {
         QDir().mkpath(prefsDir());
         return ::mkfifo(QFile::encodeName(prefsPath()).constData(), 0600) == 0;
       }, false},
      {"a folder", [] { return QDir().mkpath(prefsPath()); }, false},
  };
  for (const UnreadableCase& c : cases) {
    SCOPED_TRACE(c.name);
    glimmerpad_test::resetTestHome();
    ASSERT_TRUE(c.plant());
    QByteArray planted = c.keepsBytes ? glimmerpad_test::readFile(prefsPath()) : QByteArray();

    // Reading neither blocks nor fails: the store is empty.
    EXPECT_FALSE(prefs().boolValue("HasOnboarded").has_value());
    EXPECT_TRUE(unreadableCopies().isEmpty()) << "reading alone moves nothing";

    vm::LogCapture log;
    ASSERT_TRUE(prefs().setBool("EnableMic", true));
    EXPECT_EQ(prefs().boolValue("EnableMic"), true);
    EXPECT_FALSE(prefs().boolValue("HasOnboarded").has_value());
    ASSERT_EQ(unreadableCopies().size(), 1);
    if (c.keepsBytes) {
      EXPECT_EQ(glimmerpad_test::readFile(prefsDir() + "/" + unreadableCopies().first()), planted);
    }
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("glimmerpad: ")) << log.lines().first().toStdString();
    EXPECT_TRUE(log.lines().first().contains(unreadableCopies().first()));

    // From now on the file is ours: no more moves, no more lines.
    ASSERT_TRUE(prefs().setBool("EnableMic", false));
    EXPECT_EQ(unreadableCopies().size(), 1);
    EXPECT_EQ(log.lines().size(), 1);
  }
}

TEST(PreferencesFile, OnlyTheNewestUnreadableCopiesAreKept) {
  QDir().mkpath(prefsDir());
  // Something of the person's with a similar name stays whatever happens.
  ASSERT_TRUE(glimmerpad_test::writeFile(prefsDir() + "/preferences.json.backup", "{}"));
  for (int round = 0; round < Preferences::kKeptUnreadableCopies + 2; ++round) {
    ASSERT_TRUE(glimmerpad_test::writeFile(prefsPath(), "broken " + QByteArray::number(round)));
    ASSERT_TRUE(prefs().setInt("Round", round));
  }
  QStringList copies = unreadableCopies();
  ASSERT_EQ(copies.size(), Preferences::kKeptUnreadableCopies);
  for (int i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(glimmerpad_test::readFile(prefsDir() + "/" + copies[i]),
              "broken " + QByteArray::number(i + 2));
  }
  EXPECT_TRUE(QFileInfo::exists(prefsDir() + "/preferences.json.backup"));
}

TEST(PreferencesFile, SeesEveryWriteOfTheOtherProcess) {
  ASSERT_TRUE(prefs().setInt("VideoFps", 24));
  EXPECT_EQ(prefs().intValue("VideoFps"), 24);
  // The other process replaces the file at once, with content of the same size.
  std::string other = "{\n  \"VideoFps\": 25\n}\n";
  for (int fps = 25; fps < 30; ++fps) {
    other[17] = char('0' + fps % 10);
    ASSERT_TRUE(vm::writeFileAtomically(prefsPath(), QByteArray::fromStdString(other), 0600));
    EXPECT_EQ(prefs().intValue("VideoFps"), fps);
  }
  // A link to a regular file (dotfile managers keep it elsewhere) is read and written through.
  const QString kept = glimmerpad_test::testHome() + "/dotfiles/preferences.json";
  ASSERT_TRUE(glimmerpad_test::writeFile(kept, "{\"VideoFps\":12}"));
  QFile::remove(prefsPath());
  ASSERT_TRUE(QFile::link(kept, prefsPath()));
  EXPECT_EQ(prefs().intValue("VideoFps"), 12);
}
