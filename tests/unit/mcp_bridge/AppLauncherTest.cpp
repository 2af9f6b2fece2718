// Starting the application for a `--mcp` process: which way, and a detached start that leaves
// the new process nothing of ours (session, standard streams, descriptors, the offscreen Qt
// setting of the `--mcp` process).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "agent/AppLauncher.h"

namespace {

using vm::AppLauncher::Method;

TEST(AppLauncher, ChoosesTheWayFromTheEnvironment) {
  EXPECT_EQ(vm::AppLauncher::chooseMethod(true, false), Method::spawnExecutable);
  EXPECT_EQ(vm::AppLauncher::chooseMethod(true, true), Method::spawnExecutable);
  EXPECT_EQ(vm::AppLauncher::chooseMethod(false, true), Method::systemdUserUnit);
  EXPECT_EQ(vm::AppLauncher::chooseMethod(false, false), Method::none);
  EXPECT_FALSE(vm::AppLauncher::userUnitInstalled("glimmerpad-test-absent.service"));
  ASSERT_TRUE(glimmerpad_test::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/systemd/user/glimmerpad-test.service", "[Unit]\n"));
  EXPECT_TRUE(vm::AppLauncher::userUnitInstalled("glimmerpad-test.service"));
}

// The pid of the process whose command line is exactly `arguments` (NUL-separated), or 0.
pid_t processWithCommandLine(const QByteArray& arguments) {
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool isPid = false;
    pid_t pid = pid_t(entry.toInt(&isPid));
    if (!isPid) continue;
    QFile cmdline("/proc/" + entry + "/cmdline");
    if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll() == arguments) return pid;
  }
  return 0;
}

TEST(AppLauncher, ADetachedStartLeavesTheNewProcessNothingOfOurs) {
  const QString marker = QString::number(::getpid()) + ".31415";
  const QString script = glimmerpad_test::testHome() + "/fake-app";
  ASSERT_TRUE(glimmerpad_test::writeFile(script, "#!/bin/sh\nexec sleep " + marker.toUtf8() + "\n"));
  QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  int inherited = ::open("/dev/zero", O_RDONLY);  // no close-on-exec: a careless child would keep it
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  ASSERT_TRUE(vm::AppLauncher::spawnDetached(script));
  pid_t child = 0;
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return (child = processWithCommandLine(QByteArray("sleep\0", 6) + marker.toUtf8() + '\0')) != 0; }));

  const QByteArray stat = glimmerpad_test::readFile(QStringLiteral("/proc/%1/stat").arg(child));
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  EXPECT_NE(fields[1].toInt(), ::getpid()) << "not our child";
  EXPECT_NE(fields[3].toInt(), ::getsid(0)) << "a session of its own";
  // Right after exec the dynamic loader briefly holds the libraries it maps open; a descriptor
  // inherited from us would stay for good, so wait (bounded) for the loader to finish.
  QStringList descriptors;
  glimmerpad_test::waitUntil([&] {
    descriptors = QDir(QStringLiteral("/proc/%1/fd").arg(child)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    return descriptors == QStringList{"0", "1", "2"};
  });
  EXPECT_EQ(descriptors, (QStringList{"0", "1", "2"}));
  for (const QString& fd : descriptors) {
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/").arg(child) + fd), "/dev/null") << fd.toStdString();
  }
  const QByteArray environment = glimmerpad_test::readFile(QStringLiteral("/proc/%1/environ").arg(child));
  EXPECT_FALSE(environment.contains("QT_QPA_PLATFORM="));
  EXPECT_TRUE(environment.contains("HOME="));

  ::kill(child, SIGKILL);
  ::close(inherited);
  EXPECT_FALSE(vm::AppLauncher::spawnDetached(glimmerpad_test::testHome() + "/missing")) << "a failed exec is reported";
}

// Without a display the user's unit is started by systemctl, a child of ours like any other; what
// it did is what the launcher's "app host unavailable" line says.
TEST(AppLauncher, TheUserUnitsStartSaysWhyItFailed) {
  struct Case {
    const char* name;
    QByteArray script;  // the systemctl found first on PATH; empty: no unit installed
    bool started;
    QString failure;
  };
  const std::vector<Case> cases = {
      {"no unit", {}, false, "no display (DISPLAY is unset) and no glimmerpad.service user unit is installed"},
      {"the unit starts", "#!/bin/sh\n[ \"$*\" = \"--user start glimmerpad.service\" ] || exit 9\nexit 0\n", true, ""},
      {"the unit fails",
       "#!/bin/sh\necho 'Failed to start glimmerpad.service: Unit glimmerpad.service not found.' >&2\nexit 5\n", false,
       "systemctl --user start glimmerpad.service failed with status 5 (Failed to start glimmerpad.service: Unit "
       "glimmerpad.service not found.)"},
  };
  const QByteArray display = qgetenv("DISPLAY"), path = qgetenv("PATH");
  const QString unit = qEnvironmentVariable("XDG_CONFIG_HOME") + "/systemd/user/glimmerpad.service";
  const QString bin = glimmerpad_test::testHome() + "/bin";
  ASSERT_TRUE(QDir().mkpath(bin));
  qunsetenv("DISPLAY");
  qputenv("PATH", bin.toUtf8() + ":" + path);
  for (const Case& c : cases) {
    QFile::remove(unit);
    QFile::remove(bin + "/systemctl");
    if (!c.script.isEmpty()) {
      ASSERT_TRUE(glimmerpad_test::writeFile(unit, "[Unit]\n"));
      ASSERT_TRUE(glimmerpad_test::writeFile(bin + "/systemctl", c.script));
      QFile::setPermissions(bin + "/systemctl", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const vm::AppLauncher::Launch launch = vm::AppLauncher::launch();
    EXPECT_EQ(launch.started, c.started) << c.name;
    EXPECT_EQ(launch.failure, c.failure) << c.name;
    EXPECT_EQ(launch.exitReport, -1) << c.name;
  }
  qputenv("PATH", path);
  if (!display.isEmpty()) qputenv("DISPLAY", display);
}

TEST(AppLauncher, AnEndedProgramIsToldByItsStatus) {
  EXPECT_EQ(vm::AppLauncher::endedText(1 << 8), "the app exited with status 1");
  EXPECT_EQ(vm::AppLauncher::endedText(SIGKILL), "the app was ended by signal 9");
  EXPECT_EQ(vm::AppLauncher::endedStatus(-1), std::nullopt);
}

}  // namespace
