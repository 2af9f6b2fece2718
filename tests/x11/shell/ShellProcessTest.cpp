// The executable's two roles as processes: the `--mcp` launcher without any display, and a
// second start of the menu-bar application while one runs.
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include "ShellProcess.h"
#include "TestEnvironment.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;

TEST(ShellProcess, McpRoleNeedsNoDisplayAndKeepsStandardOutputForReplies) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.remove("QT_QPA_PLATFORM");
  AppProcess launcher({"--mcp"}, environment);
  ASSERT_TRUE(launcher.waitForExit()) << "standard input is empty: the launcher ends";
  EXPECT_TRUE(launcher.exitedWithStatus(0)) << launcher.process().exitCode();
  EXPECT_EQ(launcher.standardOutput(), QByteArray());
  EXPECT_EQ(launcher.standardError(), QByteArray("glimmerpad: starting MCP (smart launcher)\n"
                                                 "glimmerpad: launching app for shared-state MCP…\n"
                                                 "glimmerpad: app host unavailable (no display (DISPLAY is unset) "
                                                 "and no glimmerpad.service user unit is installed) — serving MCP "
                                                 "in-process\n"));
}

TEST(ShellProcess, SecondInstanceShowsTheAlertAndEndsWhileTheFirstRuns) {
  AppProcess first;
  ASSERT_TRUE(first.waitForStandardError("glimmerpad: running.")) << first.standardError().data();
  const QString dataDir = glimmerpad_test::testHome() + "/.glimmerpad";
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(dataDir).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "screenshots and the endpoint record are private";
  EXPECT_TRUE(QFileInfo(dataDir + "/.gui.lock").isFile());

  AppProcess second;
  QStringList alert;
  ASSERT_TRUE(waitUntil([&] {
    alert = visibleWindowsOf(second.pid());
    return !alert.isEmpty();
  }, std::chrono::seconds(15))) << "the alert appears";
  EXPECT_TRUE(second.running()) << "the alert waits for the person";
  EXPECT_EQ(xdotool({"getwindowname", alert.first()}), "Glimmerpad");

  // The person dismisses it with Return (its only button is the default one).
  xdotool({"windowactivate", "--sync", alert.first()});
  xdotool({"key", "--clearmodifiers", "Return"});
  ASSERT_TRUE(second.waitForExit());
  EXPECT_TRUE(second.exitedWithStatus(0));
  EXPECT_FALSE(second.standardError().contains("glimmerpad: running."));

  EXPECT_TRUE(first.running()) << "the first instance is left alone";
  // Logout or Ctrl+C take the status menu's quit path: a clean exit.
  ::kill(pid_t(first.pid()), SIGTERM);
  ASSERT_TRUE(first.waitForExit());
  EXPECT_TRUE(first.exitedWithStatus(0));

  // With the first one gone, the next start gets the lock and runs.
  AppProcess third;
  EXPECT_TRUE(third.waitForStandardError("glimmerpad: running."));
  ::kill(pid_t(third.pid()), SIGINT);
  ASSERT_TRUE(third.waitForExit());
  EXPECT_TRUE(third.exitedWithStatus(0));
}

TEST(ShellProcess, TerminationSignalsFromTheFirstMomentsTakeTheQuitPath) {
  // SIGHUP is the session ending; SIGTERM may come while the app is still starting.
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal);
    AppProcess app;
    ASSERT_TRUE(waitUntil([&] { return glimmerpad_test::signalsHeldOrCaught(app.pid(), {SIGTERM, SIGINT, SIGHUP}); }));
    ::kill(pid_t(app.pid()), signal);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_TRUE(app.exitedWithStatus(0)) << app.process().exitCode();
  }
}

}  // namespace
