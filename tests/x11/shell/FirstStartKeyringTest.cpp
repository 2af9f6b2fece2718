// A first start on a desktop whose keyring daemon runs but has no keyring yet (a fresh machine,
// a minimal window manager): the token is kept without asking, so no "Choose password for new
// keyring" prompt grabs the keyboard, and Super+Ctrl+P opens the overlay over the set-up wizard.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include "ShellProcess.h"
#include "TestEnvironment.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;
using namespace std::chrono_literals;

// A session bus of its own with gnome-keyring's Secret Service on it, whose scratch home holds
// no keyring at all (the display's own session has an unlocked one); both stopped by PID.
class KeyringWithoutKeyrings {
 public:
  KeyringWithoutKeyrings() {
    if (!scratch_.isValid()) return;
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!bus_.waitForStarted(5000) || !waitUntil([&] { return bus_.canReadLine(); }, 10s)) return;
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    QDBusConnection bus = QDBusConnection::connectToBus(address_, "first-start-keyring");
    QDir(scratch_.path()).mkpath("data");
    QDir(scratch_.path()).mkpath("run");
    ::chmod(QFile::encodeName(scratch_.path() + "/run").constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", scratch_.path());
    env.insert("XDG_DATA_HOME", scratch_.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", scratch_.path() + "/run");
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    daemon_.setProcessEnvironment(env);
    daemon_.setStandardInputFile(QProcess::nullDevice());
    daemon_.start("gnome-keyring-daemon", {"--foreground", "--components=secrets"});
    if (!daemon_.waitForStarted(5000)) return;
    running_ = waitUntil([&] {
      return bus.interface()->isServiceRegistered("org.freedesktop.secrets").value();
    }, 10s);
    QDBusConnection::disconnectFromBus("first-start-keyring");
  }
  ~KeyringWithoutKeyrings() {
    for (QProcess* process : {&daemon_, &bus_}) {
      process->terminate();
      if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  }
  bool running() const { return running_; }
  QString address() const { return address_; }

 private:
  QTemporaryDir scratch_;
  QProcess bus_;
  QString address_;
  QProcess daemon_;
  bool running_ = false;
};

bool promptVisible() { return !xdotool({"search", "--onlyvisible", "--classname", "gcr-prompter"}).isEmpty(); }

bool overlayVisible(qint64 pid) {
  for (const QString& window : visibleWindowsOf(pid)) {
    if (xdotool({"getwindowname", window}).startsWith("Glimmerpad Overlay")) return true;
  }
  return false;
}

TEST(FirstStartKeyring, NoPromptAndTheHotkeyOpensTheOverlayOverTheWizard) {
  if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) GTEST_SKIP() << "needs gnome-keyring";
  KeyringWithoutKeyrings keyring;
  ASSERT_TRUE(keyring.running());

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", keyring.address());
  AppProcess app({}, env, /*firstStart=*/true);
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();
  EXPECT_TRUE(app.waitForStandardError("no unlocked keyring on the session bus")) << app.standardError().data();
  ASSERT_TRUE(waitUntil([&] { return !visibleWindowsOf(app.pid()).isEmpty(); }, 15s)) << "the wizard opens";
  EXPECT_FALSE(promptVisible()) << "no password prompt";

  xdotool({"key", "--clearmodifiers", "ctrl+super+p"});
  EXPECT_TRUE(waitUntil([&] { return overlayVisible(app.pid()); }, 10s)) << "the keyboard is not grabbed";
  EXPECT_FALSE(promptVisible());

  ::kill(pid_t(app.pid()), SIGTERM);
  EXPECT_TRUE(app.waitForExit());
}

}  // namespace
