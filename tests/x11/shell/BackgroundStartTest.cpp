// Starts nobody asked to see: the application started by agents' launchers (an MCP client's
// small environment, no session bus address) shows no alert, no prompt and starts no bus of its
// own; two launchers at once give one application. A second start by the person still shows
// the alert, which a termination signal ends.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "ShellProcess.h"
#include "TestEnvironment.h"
#include "core/StorageManager.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;
using namespace std::chrono_literals;

// Whether a D-Bus session bus was autolaunched for this display: dbus-launch announces it by
// owning this selection.
bool busAutolaunchedOnDisplay() {
  QFile machineId("/etc/machine-id");
  if (!machineId.open(QIODevice::ReadOnly)) {
    machineId.setFileName("/var/lib/dbus/machine-id");
    if (!machineId.open(QIODevice::ReadOnly)) return false;
  }
  const passwd* user = ::getpwuid(::getuid());
  const QByteArray name = "_DBUS_SESSION_BUS_SELECTION_" + QByteArray(user ? user->pw_name : "") + "_" +
                          machineId.readAll().trimmed();
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  bool owned = false;
  if (!xcb_connection_has_error(connection)) {
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (atom) {
      xcb_get_selection_owner_reply_t* owner =
          xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
      owned = owner && owner->owner != XCB_NONE;
      free(owner);
      free(atom);
    }
  }
  xcb_disconnect(connection);
  return owned;
}

QStringList visibleAlerts() {
  const QString out = xdotool({"search", "--onlyvisible", "--name", "^Glimmerpad$"});
  return out.isEmpty() ? QStringList{} : out.split('\n');
}

TEST(BackgroundStart, TwoLaunchersTogetherGiveOneApplicationNoAlertNoBusOfItsOwn) {
  vm::StorageManager::shared().setHasOnboarded(true);
  ASSERT_FALSE(busAutolaunchedOnDisplay());
  const QString ping = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
  std::vector<std::unique_ptr<QProcess>> launchers;
  for (int i = 0; i < 2; ++i) {
    auto launcher = std::make_unique<QProcess>();
    launcher->setProcessEnvironment(mcpClientEnvironment());
    launcher->start(glimmerpadPath(), {"--mcp"});
    ASSERT_TRUE(launcher->waitForStarted(10000));
    launchers.push_back(std::move(launcher));
  }
  for (auto& launcher : launchers) launcher->write((ping + "\n").toUtf8());

  QByteArray errors[2];
  for (int i = 0; i < 2; ++i) {
    QProcess& launcher = *launchers[size_t(i)];
    EXPECT_TRUE(waitUntil([&] {
      errors[i] += launcher.readAllStandardError();
      return launcher.canReadLine();
    }, 30s)) << errors[i].constData();
    EXPECT_EQ(launcher.readLine().trimmed(), R"({"id":7,"jsonrpc":"2.0","result":{}})");
    errors[i] += launcher.readAllStandardError();
    EXPECT_TRUE(errors[i].contains("glimmerpad: proxying MCP to")) << "both share the one application: " << errors[i].constData();
  }

  // A second application may have been started in the race; it ends on its own, quietly.
  QList<qint64> applications;
  EXPECT_TRUE(waitUntil([&] {
    applications = applicationsInTestHome();
    return applications.size() == 1;
  }, 15s)) << applications.size() << " applications";
  EXPECT_TRUE(visibleAlerts().isEmpty()) << "no \"already running\" alert";
  EXPECT_FALSE(busAutolaunchedOnDisplay()) << "no session bus of its own, so no keyring of its own";

  for (auto& launcher : launchers) {
    launcher->closeWriteChannel();
    EXPECT_TRUE(launcher->waitForFinished(10000));
  }
  for (qint64 pid : applicationsInTestHome()) ::kill(pid_t(pid), SIGTERM);
  EXPECT_TRUE(waitUntil([] { return applicationsInTestHome().isEmpty(); }, 15s));
}

TEST(BackgroundStart, ABackgroundSecondStartEndsQuietlyAPersonsShowsTheAlertASignalEndsIt) {
  AppProcess first;
  ASSERT_TRUE(first.waitForStandardError("glimmerpad: running.")) << first.standardError().data();

  AppProcess background({"--background"});
  ASSERT_TRUE(background.waitForExit());
  EXPECT_TRUE(background.exitedWithStatus(0));
  EXPECT_TRUE(background.standardError().contains("glimmerpad: already running\n"));
  EXPECT_TRUE(visibleAlerts().isEmpty());

  AppProcess second;
  ASSERT_TRUE(waitUntil([&] { return !visibleWindowsOf(second.pid()).isEmpty(); }, 15s)) << "the alert appears";
  ::kill(pid_t(second.pid()), SIGTERM);
  ASSERT_TRUE(second.waitForExit()) << "a signal ends the alert";
  EXPECT_TRUE(second.exitedWithStatus(0));
  EXPECT_TRUE(first.running());

  ::kill(pid_t(first.pid()), SIGTERM);
  ASSERT_TRUE(first.waitForExit());
}

// After an agent's background first start, the person's first Super+Ctrl+P opens the overlay,
// alone and with the keyboard: no wizard under it holding the keys. Escape closes the overlay;
// then the wizard opens, in front and with the keyboard, and its Escape records the set-up.
TEST(BackgroundStart, TheFirstHotkeyOpensItsModeAloneAndTheWizardComesAfterIt) {
  ASSERT_FALSE(vm::StorageManager::shared().hasOnboarded());
  AppProcess app({"--background"}, QProcessEnvironment::systemEnvironment(), true);
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();
  auto shown = [](const QString& title) {
    const QString found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    return found.isEmpty() ? QStringList{} : found.split('\n');
  };
  auto focusedIn = [](const QStringList& windows) {
    return windows.contains(xdotool({"getwindowfocus", "-f"}));
  };
  const QString overlay = QStringLiteral("Glimmerpad Overlay"), wizard = QStringLiteral("Welcome to Glimmerpad");
  EXPECT_TRUE(shown(wizard).isEmpty()) << "nobody asked to see anything yet";

  xdotool({"key", "super+ctrl+p"});
  ASSERT_TRUE(waitUntil([&] { return !shown(overlay).isEmpty() && focusedIn(shown(overlay)); }))
      << "the overlay opens with the keyboard";
  ASSERT_TRUE(app.waitForStandardError("the onboarding wizard opens when this mode ends"));
  EXPECT_TRUE(shown(wizard).isEmpty()) << "the wizard waits";
  QImage overlayShown;
  waitUntil([&] {  // once the overlay has drawn its bar of hints: a picture worth looking at
    overlayShown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    for (int y = 30; y < 70; y += 2)
      for (int x = 0; x < overlayShown.width(); x += 4)
        if (overlayShown.pixelColor(x, y).lightness() > 100) return true;
    return false;
  });
  overlayShown.save(glimmerpad_test::artifactsDir() + "/first-hotkey-overlay.png");

  xdotool({"key", "Escape"});
  ASSERT_TRUE(waitUntil([&] { return shown(overlay).isEmpty(); })) << "Escape reached the overlay";
  ASSERT_TRUE(waitUntil([&] { return !shown(wizard).isEmpty() && focusedIn(shown(wizard)); }, 15s))
      << "then the wizard opens in front, with the keyboard";
  EXPECT_FALSE(vm::StorageManager::shared().hasOnboarded());
  QGuiApplication::primaryScreen()->grabWindow(0).save(glimmerpad_test::artifactsDir() + "/first-hotkey-then-wizard.png");

  xdotool({"key", "Escape"});
  ASSERT_TRUE(waitUntil([&] { return shown(wizard).isEmpty(); }));
  EXPECT_TRUE(waitUntil([] { return vm::StorageManager::shared().hasOnboarded(); }));
  ::kill(pid_t(app.pid()), SIGTERM);
  EXPECT_TRUE(app.waitForExit());
}

}  // namespace
