// The home Trash as other desktop programs read it: the entry written first and exclusively, the
// original path percent-encoded, the folders made private, and every refusal leaving the folder
// where it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "TestEnvironment.h"
#include "core/HomeTrash.h"

using vm::HomeTrash;

namespace {

QString makeSession(const QString& dir) {
  EXPECT_TRUE(glimmerpad_test::writeFile(dir + "/SESSION.md", "# Glimmerpad Session\n"));
  return dir;
}

unsigned modeOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

// The lines of an entry, by key.
QMap<QString, QByteArray> entryLines(const QString& path) {
  QMap<QString, QByteArray> lines;
  for (const QByteArray& line : glimmerpad_test::readFile(path).split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) lines[QString::fromUtf8(line.left(eq))] = line.mid(eq + 1);
  }
  return lines;
}

}  // namespace

TEST(HomeTrash, EntryNamesTheOriginalPathPercentEncodedInAPrivateTrash) {
  // A home whose path needs escaping, and no XDG_DATA_HOME: the Trash is ~/.local/share/Trash.
  const QString home = glimmerpad_test::testHome() + QString::fromUtf8("/a b%41 äü");
  qputenv("HOME", QFile::encodeName(home));
  qunsetenv("XDG_DATA_HOME");
  const QString first = makeSession(home + "/sessions/20260314-123005.000");
  const QString trash = home + "/.local/share/Trash";
  EXPECT_EQ(HomeTrash::location(), trash);

  const QDateTime when(QDate(2026, 3, 14), QTime(12, 30, 5));
  const HomeTrash::Outcome outcome = HomeTrash::moveToTrash(first, when);
  ASSERT_TRUE(outcome.moved) << outcome.error.toStdString();
  EXPECT_EQ(outcome.trashedName, "20260314-123005.000");
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_TRUE(QFileInfo::exists(trash + "/files/20260314-123005.000/SESSION.md"));
  for (const QString& made : {home + "/.local", home + "/.local/share", trash, trash + "/files", trash + "/info"})
    EXPECT_EQ(modeOf(made), 0700u) << made.toStdString();

  const QString info = trash + "/info/20260314-123005.000.trashinfo";
  EXPECT_TRUE(glimmerpad_test::readFile(info).startsWith("[Trash Info]\n"));
  EXPECT_EQ(modeOf(info), 0600u);
  const auto lines = entryLines(info);
  EXPECT_EQ(lines.value("DeletionDate"), "2026-03-14T12:30:05");
  const QByteArray path = lines.value("Path");
  EXPECT_TRUE(path.contains("/a%20b%2541%20%C3%A4%C3%BC/sessions/20260314-123005.000")) << path.data();
  for (char c : path)
    EXPECT_TRUE(QByteArray("-_.!~*'()/%").contains(c) || QChar(c).isLetterOrNumber()) << path.data();
  // Read back as the readers do: percent-decoding, then the bytes as UTF-8.
  EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(path)), first);
  EXPECT_EQ(HomeTrash::decodePath(path), first);

  // Another folder of the same name gets an entry of its own; the first is left alone.
  const QString second = makeSession(home + "/other/20260314-123005.000");
  const HomeTrash::Outcome again = HomeTrash::moveToTrash(second, when);
  ASSERT_TRUE(again.moved) << again.error.toStdString();
  EXPECT_NE(again.trashedName, outcome.trashedName);
  EXPECT_TRUE(QFileInfo(trash + "/files/" + again.trashedName + "/SESSION.md").isFile());
  EXPECT_EQ(HomeTrash::decodePath(entryLines(trash + "/info/" + again.trashedName + ".trashinfo").value("Path")),
            second);
  EXPECT_EQ(HomeTrash::decodePath(entryLines(info).value("Path")), first);
}

TEST(HomeTrash, UsesXdgDataHomeWhenItIsAbsolute) {
  const QString data = glimmerpad_test::testHome() + "/data-home";
  struct Case {
    QByteArray value;
    QString expected;
  } cases[] = {
      {QFile::encodeName(data), data + "/Trash"},
      {"", glimmerpad_test::testHome() + "/.local/share/Trash"},
      {"relative/data", glimmerpad_test::testHome() + "/.local/share/Trash"},
  };
  for (const Case& c : cases) {
    qputenv("XDG_DATA_HOME", c.value);
    EXPECT_EQ(HomeTrash::location(), c.expected) << c.value.data();
  }
}

// A Trash that cannot be made or used is refused: nothing moves, no entry stays behind, and the
// folder never lands anywhere but the home Trash.
TEST(HomeTrash, RefusalsLeaveTheFolderInPlace) {
  const QString home = glimmerpad_test::testHome();
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"no home and no data folder", [] {
         qunsetenv("HOME");
         qunsetenv("XDG_DATA_HOME");
       }},
      {"the Trash is a file", [&] { glimmerpad_test::writeFile(trash, "x"); }},
      {"its info folder is a file", [&] {
         QDir().mkpath(trash + "/files");
         glimmerpad_test::writeFile(trash + "/info", "x");
       }},
  };
  const QByteArray savedHome = qgetenv("HOME"), savedData = qgetenv("XDG_DATA_HOME");
  for (const Case& c : cases) {
    const QString dir = makeSession(home + "/sessions/20260101-000000.000");
    c.arrange();
    const HomeTrash::Outcome outcome = HomeTrash::moveToTrash(dir);
    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", savedData);
    EXPECT_FALSE(outcome.moved) << c.name;
    EXPECT_FALSE(outcome.error.isEmpty()) << c.name;
    EXPECT_TRUE(QFileInfo(dir + "/SESSION.md").isFile()) << c.name;
    EXPECT_FALSE(QFileInfo::exists(trash + "/files/20260101-000000.000")) << c.name;
    EXPECT_FALSE(QFileInfo::exists(trash + "/info/20260101-000000.000.trashinfo")) << c.name;
    QFile::remove(trash);
    QFile::remove(trash + "/info");
  }

  // A folder on another file system would have to be copied: refused, not copied.
  const QString other = QStringLiteral("/dev/shm");
  struct stat a {}, b {};
  if (::stat(QFile::encodeName(other).constData(), &a) != 0 || ::stat(QFile::encodeName(home).constData(), &b) != 0 ||
      a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system";
  QTemporaryDir elsewhere(other + "/glimmerpad-trash-XXXXXX");
  ASSERT_TRUE(elsewhere.isValid());
  const QString dir = makeSession(elsewhere.path() + "/20260101-000000.000");
  const HomeTrash::Outcome outcome = HomeTrash::moveToTrash(dir);
  EXPECT_FALSE(outcome.moved);
  EXPECT_TRUE(QFileInfo(dir + "/SESSION.md").isFile());
  EXPECT_TRUE(QDir(trash + "/info").isEmpty());
}
