// Launch at login through an XDG autostart entry: the Exec= line survives any path, an entry for
// another executable does not count, and a system entry is hidden rather than left running.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "core/Log.h"
#include "settings/DesktopEntryExec.h"
#include "settings/LoginItem.h"

namespace {

using glimmerpad_test::readFile;
using glimmerpad_test::writeFile;

TEST(DesktopEntryExecTest, ArgumentsSurviveTheRoundTrip) {
  const QStringList programs = {
      "/usr/bin/glimmerpad",
      "/opt/My Apps/glimmerpad",
      "/home/a/$(touch x)/`id`/g",
      "/tmp/quote\"back\\slash",
      "/tmp/100%/%f",
      "/tmp/it's;a|b&c<d>e~f#g*h?i(j)",
      "/tmp/tab\there/new\nline",
      "/tmp/ünïcode/程序",
  };
  for (const QString& program : programs) {
    QString value = vm::desktopExecValue({program, "--flag"});
    // A desktop entry is read line by line, so a raw line break in the path would end the Exec key
    // early. It has to be written as an escape.
    EXPECT_FALSE(value.contains('\n')) << value.toStdString();
    // The extra flag shows where the program ends: a path that was split or left open would shift
    // it or swallow it.
    EXPECT_EQ(vm::desktopExecArguments(value), (QStringList{program, "--flag"})) << value.toStdString();
  }
  EXPECT_EQ(vm::desktopExecValue({"/usr/bin/glimmerpad"}), "/usr/bin/glimmerpad");
  // Two layers of escaping. The space calls for quotes, inside which $ becomes \$. The entry's
  // string rule then doubles the backslash, so the file holds \\$x.
  EXPECT_EQ(vm::desktopExecValue({"/opt/a b/$x"}), "\"/opt/a b/\\\\$x\"");
}

TEST(DesktopEntryExecTest, EntriesWrittenByOthersAreReadByTheRules) {
  struct Case {
    QString value;
    std::optional<QStringList> expected;
  };
  // Field codes such as %U are dropped and %% gives one percent sign. The four backslashes in the
  // third value become two by the string rule and one by the quoting rule. An open quote or an
  // unknown code gives no list at all, not a partial one.
  const Case cases[] = {
      {"glimmerpad %U", QStringList{"glimmerpad"}},
      {"  \"/opt/a b/g\"  --x ", QStringList{"/opt/a b/g", "--x"}},
      {"\"/opt/a\\\\\\\\b\"", QStringList{"/opt/a\\b"}},
      {"/opt/g%%", QStringList{"/opt/g%"}},
      {"\"/opt/unclosed", std::nullopt},
      {"/opt/g %z", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(vm::desktopExecArguments(c.value), c.expected) << c.value.toStdString();
}

class LoginItemTest : public ::testing::Test {
 protected:
  // Not created in advance, so enabling has to make the folder itself.
  QString user() { return dir.filePath("user/autostart"); }
  QString system() { return dir.filePath("etc/xdg/autostart"); }
  // Each call gives a new object on the same two temporary folders, so a second item sees what the
  // first one wrote, and the real home stays out of it.
  vm::LoginItem item(const QString& executable = "/opt/My Apps/glimmerpad") {
    return vm::LoginItem(executable, user(), {system()});
  }
  QTemporaryDir dir;
};

TEST_F(LoginItemTest, EnablingWritesAnEntryThatStartsThisExecutable) {
  auto login = item();
  EXPECT_FALSE(login.isEnabled());
  EXPECT_TRUE(login.setEnabled(false)) << "nothing to remove is no failure";
  ASSERT_TRUE(login.setEnabled(true));
  EXPECT_TRUE(login.isEnabled());
  QByteArray entry = readFile(user() + "/glimmerpad.desktop");
  // Started at login nobody asked to see anything: a second copy then ends quietly.
  EXPECT_TRUE(entry.contains("Exec=\"/opt/My Apps/glimmerpad\" --background\n")) << entry.toStdString();

  // Already enabled: nothing is written again (a note added by the person stays).
  ASSERT_TRUE(writeFile(user() + "/glimmerpad.desktop", entry + "# mine\n"));
  EXPECT_TRUE(login.setEnabled(true));
  EXPECT_TRUE(readFile(user() + "/glimmerpad.desktop").endsWith("# mine\n"));

  // The entry on disk is still valid and has the right file name. What makes it count is the
  // executable in its Exec line.
  EXPECT_FALSE(item("/usr/local/bin/glimmerpad").isEnabled()) << "another install's entry is not ours";
  EXPECT_TRUE(login.setEnabled(false));
  EXPECT_FALSE(QFile::exists(user() + "/glimmerpad.desktop"));
  EXPECT_FALSE(login.isEnabled());
}

TEST_F(LoginItemTest, AnEntryForAnotherPathIsRewritten) {
  ASSERT_TRUE(writeFile(user() + "/glimmerpad.desktop",
                        "[Desktop Entry]\nType=Application\nExec=/old/place/glimmerpad\n"));
  auto login = item();
  EXPECT_FALSE(login.isEnabled());
  // That a file exists is not enough to skip the write: the old path must be replaced.
  ASSERT_TRUE(login.setEnabled(true));
  EXPECT_TRUE(login.isEnabled());
}

TEST_F(LoginItemTest, ASystemEntryIsHonouredAndHiddenToDisable) {
  ASSERT_TRUE(writeFile(system() + "/glimmerpad.desktop",
                        "[Desktop Entry]\nType=Application\nExec=\"/opt/My Apps/glimmerpad\"\n"));
  auto login = item();
  EXPECT_TRUE(login.isEnabled());
  // The system folder's file stays as it is. A file of the same name in the person's own folder
  // takes precedence, and Hidden=true there switches the entry off.
  ASSERT_TRUE(login.setEnabled(false));
  EXPECT_FALSE(login.isEnabled());
  EXPECT_TRUE(readFile(user() + "/glimmerpad.desktop").contains("Hidden=true\n"));
  // The hidden entry from the step before must give way, or it would go on masking the system one.
  ASSERT_TRUE(login.setEnabled(true));
  EXPECT_TRUE(login.isEnabled());
}

TEST_F(LoginItemTest, AFailedRegistrationIsLoggedAndReportedFalse) {
  // A file where the autostart folder should be: nothing can be written there.
  ASSERT_TRUE(writeFile(user(), "not a folder"));
  // Has to exist before the call whose message it is to catch.
  vm::LogCapture log;
  auto login = item();
  EXPECT_FALSE(login.setEnabled(true));
  // One failure gives one line. The assertion also guards first() below, which needs a list that
  // is not empty.
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines().first().startsWith("glimmerpad: login item register failed: ")) << log.lines().first().toStdString();
  EXPECT_FALSE(login.isEnabled());
}

}  // namespace
