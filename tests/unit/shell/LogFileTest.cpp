// The log file under the XDG state home: several processes append to it and one rotates it at a
// time, a path another user owns is never written, and no line floods it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "core/Log.h"
#include "core/LogFile.h"

namespace {

QStringList linesOf(const QString& path) {
  QStringList lines;
  for (const QString& line : QString::fromUtf8(glimmerpad_test::readFile(path)).split('\n', Qt::SkipEmptyParts))
    lines << line.section(' ', 1);  // without its time
  return lines;
}

// Standard error while it lives, kept for reading.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    saved_ = ::dup(STDERR_FILENO);
    path_ = glimmerpad_test::testHome() + "/stderr.txt";
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StandardErrorCapture() { restore(); }
  QString text() {
    restore();
    return QString::fromUtf8(glimmerpad_test::readFile(path_));
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  QString path_;
};

// The application and an agent's launcher write to one file: when one of them rotates it, the
// other's next line goes to the new file, not into the old copy, and the file keeps its bound.
TEST(LogFile, ARotationByOneWriterIsFollowedByTheOther) {
  const QString path = glimmerpad_test::testHome() + "/state/glimmerpad/glimmerpad.log";
  vm::LogFile app, launcher;
  ASSERT_TRUE(app.open(path, 400));
  ASSERT_TRUE(launcher.open(path, 400));
  for (int i = 0; i < 6; ++i) (i % 2 ? launcher : app).write(QString("line %1 ").arg(i) + QString(20, 'x'));
  EXPECT_EQ(linesOf(path).size(), 6) << "both append to one file";
  // The application's next lines rotate it; the launcher's follow to the new file.
  for (int i = 6; i < 10; ++i) app.write(QString("line %1 ").arg(i) + QString(20, 'x'));
  launcher.write("after the rotation");
  const QStringList current = linesOf(path);
  ASSERT_FALSE(current.isEmpty());
  EXPECT_EQ(current.last(), "after the rotation");
  EXPECT_FALSE(linesOf(path + ".1").contains("after the rotation"));
  EXPECT_LE(QFileInfo(path).size(), 400);
  EXPECT_EQ(linesOf(path + ".1").size() + current.size(), 11) << "no line lost, none rotated away twice";
}

// A file or folder at the log's place that another user owns (a state folder others can write to)
// is never written, and standard error says why.
TEST(LogFile, APathAnotherUserOwnsIsRefusedAndSaidSo) {
  if (::getuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  constexpr uid_t kNobody = 65534;
  const QString folder = glimmerpad_test::testHome() + "/state/glimmerpad";
  struct Case {
    const char* name;
    bool folderTheirs;
    const char* said;
  };
  for (const Case& c : {Case{"their file", false, "the file belongs to another user"},
                        Case{"their folder", true, "its folder belongs to another user"}}) {
    SCOPED_TRACE(c.name);
    QDir(folder).removeRecursively();
    ASSERT_TRUE(glimmerpad_test::writeFile(folder + "/glimmerpad.log", "theirs\n"));
    ASSERT_EQ(::chown(QFile::encodeName(c.folderTheirs ? folder : folder + "/glimmerpad.log").constData(), kNobody,
                      kNobody),
              0);
    StandardErrorCapture error;
    vm::LogFile log;
    EXPECT_FALSE(log.open(folder + "/glimmerpad.log"));
    log.write("ours");
    EXPECT_EQ(error.text(), QString("glimmerpad: not writing the log to ") + folder + "/glimmerpad.log: " + c.said + "\n");
    EXPECT_EQ(glimmerpad_test::readFile(folder + "/glimmerpad.log"), "theirs\n");
  }
}

// Text from outside goes into a line cut to a few hundred characters, and no line of any origin
// is longer than the bound.
TEST(Log, NoLineFloodsTheLog) {
  const QString title = QString("Inbox\nForged line ") + QString(120 * 1024, 'w');
  const QString excerpt = vm::Log::excerpt(title);
  EXPECT_EQ(excerpt.size(), vm::Log::kExcerptChars);
  EXPECT_TRUE(excerpt.startsWith("Inbox Forged line www"));
  EXPECT_TRUE(excerpt.endsWith(QChar(0x2026)));
  EXPECT_EQ(vm::Log::excerpt("Docs — Firefox"), "Docs — Firefox");

  vm::LogCapture capture;
  const QString flood = "glimmerpad: " + QString(10000, 'y');
  vm::Log::line(flood);
  ASSERT_EQ(capture.lines().size(), 1);
  EXPECT_EQ(capture.lines().first(), flood.left(vm::Log::kMaxLineChars) +
                                         QString("… (%1 more characters left out)").arg(flood.size() - vm::Log::kMaxLineChars));
}

}  // namespace
