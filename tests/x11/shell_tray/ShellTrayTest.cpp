// The pin in a real tray: the icon docks, a click opens the status menu, "Annotate Screen" and the
// Ctrl+Super+P hotkey each reach the annotate overlay once, and Quit ends the real application.
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../shell/ShellProcess.h"
#include "TestEnvironment.h"
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/StatusItem.h"
#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/Preferences.h"
#include "core/SendTargets.h"
#include "core/StorageManager.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "widgets/ShortcutRecorder.h"
#include "platform/CaptureDevices.h"
#include "platform/Clipboard.h"
#include "platform/PermissionProbes.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Hotkeys.h"
#include "settings/CameraAuthorization.h"
#include "settings/SettingsManager.h"
#include "settings/SettingsPrompts.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;

// The test display has no tray unless we start one; stopped again by PID.
class TrayHost {
 public:
  TrayHost() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return;
    process_ = std::make_unique<QProcess>();
    process_->start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                               "--height", "24", "--transparent", "false"});
    process_->waitForStarted(10000);
  }
  ~TrayHost() {
    if (!process_) return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
      process_->kill();
      process_->waitForFinished(5000);
    }
  }
  bool ready() {
    return waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                     std::chrono::seconds(10));
  }

 private:
  std::unique_ptr<QProcess> process_;
};

struct CountingOverlay : vm::OverlayService {
  void toggleOverlay() override { ++toggles; }
  int toggles = 0;
};

void clickWindow(const QString& window) {
  xdotool({"mousemove", "--sync", "--window", window, "8", "8"});
  xdotool({"click", "1"});
}

// The pin is the process's one visible window (Qt's idea of an embedded icon's global position is
// unreliable, so the click goes by window). Qt may dock the icon a second time, under a new window,
// when it learns late that the tray appeared: a click that found the old window is repeated.
bool clickPinUntilMenuOpens(qint64 pid, const std::function<bool()>& menuOpen) {
  return waitUntil([&] {
    QStringList windows = visibleWindowsOf(pid);
    if (windows.size() != 1) return menuOpen();
    clickWindow(windows.first());
    return waitUntil(menuOpen, std::chrono::seconds(2));
  }, std::chrono::seconds(15));
}

void clickAt(QPoint global) {
  xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
  xdotool({"click", "1"});
}

// The shell in this process, on the real hotkeys, with an overlay that counts its toggles.
struct Shell {
  Shell() { services.overlay = overlay; }
  vm::AppDelegate& start() {
    vm::AppDelegate::Environment environment;
    environment.services = &services;
    environment.shortcuts = &shortcuts;
    environment.storage = &vm::StorageManager::shared();
    environment.devices = vm::CaptureDevices::shared();
    environment.terminate = [] {};
    delegate = std::make_unique<vm::AppDelegate>(environment);
    delegate->applicationDidFinishLaunching();
    return *delegate;
  }
  std::shared_ptr<CountingOverlay> overlay = std::make_shared<CountingOverlay>();
  vm::AppServices services;
  vm::KeyboardShortcuts shortcuts{vm::Preferences::shared(), std::make_shared<vm::X11Hotkeys>()};
  std::unique_ptr<vm::AppDelegate> delegate;
};

// Keeps the event loop turning for the length of a deliberate key hold.
void holdFor(std::chrono::milliseconds duration) {
  QElapsedTimer timer;
  timer.start();
  waitUntil([&] { return timer.elapsed() >= duration.count(); }, duration * 2);
}

// No further toggle arrives within a short while after the expected one.
bool staysAt(const int& value, int expected) {
  return !waitUntil([&] { return value != expected; }, std::chrono::milliseconds(500));
}

TEST(ShellTray, MenuAndHotkeyEachOpenTheOverlayOnce) {
  TrayHost tray;
  ASSERT_TRUE(tray.ready());

  Shell shell;
  auto& overlay = shell.overlay;
  auto& delegate = shell.start();

  // A left click on the docked pin opens the status menu.
  QMenu* menu = delegate.statusItem()->menu();
  ASSERT_TRUE(clickPinUntilMenuOpens(QCoreApplication::applicationPid(), [&] {
    return menu->isVisible();
  })) << "the pin docks and a click opens the menu";
  EXPECT_TRUE(delegate.statusItem()->trayIcon()->isVisible());

  QAction* annotate = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == "Annotate Screen (Super+Ctrl+P)") annotate = action;
  }
  ASSERT_TRUE(annotate);
  ASSERT_TRUE(annotate->isEnabled());
  clickAt(menu->mapToGlobal(menu->actionGeometry(annotate).center()));
  ASSERT_TRUE(waitUntil([&] { return overlay->toggles >= 1; }));
  EXPECT_TRUE(staysAt(overlay->toggles, 1)) << "one click, one toggle";
  EXPECT_TRUE(waitUntil([&] { return !menu->isVisible(); }));

  // Ctrl+Super+P held for 1.5 s acts once, when it is let go.
  xdotool({"keydown", "ctrl+super+p"});
  holdFor(std::chrono::milliseconds(1500));
  EXPECT_EQ(overlay->toggles, 1) << "nothing happens while the keys are held";
  xdotool({"keyup", "ctrl+super+p"});
  ASSERT_TRUE(waitUntil([&] { return overlay->toggles >= 2; }));
  EXPECT_TRUE(staysAt(overlay->toggles, 2)) << "one press, one toggle";
}

// The status menu's "Settings..." opens the Settings window; a combination recorded there drives
// annotate mode at once, and the old one no longer does. (The pin's click is the test above; here
// the status menu pops up where the pointer is.)
TEST(ShellTray, SettingsFromTheMenuRecordsAHotkeyThatWorksAtOnce) {
  Shell shell;
  auto& overlay = shell.overlay;
  auto& shortcuts = shell.shortcuts;
  auto settings = std::make_shared<vm::SettingsManager>(
      [] {
        return vm::SettingsDependencies::forThisApplication(
            vm::StorageManager::shared(), vm::SendTargets::shared(), vm::Preferences::shared(),
            std::make_shared<vm::DeviceCameraAuthorization>(vm::CaptureDevices::shared()), vm::Workspace::shared(),
            vm::Clipboard::shared());
      },
      std::make_shared<vm::DialogSettingsPrompts>(), shortcuts);
  shell.services.settings = settings;
  auto& delegate = shell.start();

  QMenu* menu = delegate.statusItem()->menu();
  menu->popup(QPoint(100, 100));
  ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
  QAction* item = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text().startsWith("Settings")) item = action;
  }
  ASSERT_TRUE(item);
  ASSERT_TRUE(item->isEnabled());
  clickAt(menu->mapToGlobal(menu->actionGeometry(item).center()));
  ASSERT_TRUE(waitUntil([&] { return settings->window() && settings->window()->isActiveWindow(); },
                        std::chrono::seconds(10)))
      << "the window opens and takes the focus";

  auto* recorder = settings->window()->findChild<vm::ShortcutRecorder*>("recorder-toggleOverlay");
  ASSERT_TRUE(recorder);
  ASSERT_TRUE(waitUntil([&] { return recorder->isVisible(); }));
  clickAt(recorder->mapToGlobal(recorder->rect().center()));
  ASSERT_TRUE(waitUntil([&] { return recorder->isRecording(); }));
  xdotool({"key", "alt+shift+p"});
  ASSERT_TRUE(waitUntil([&] {
    auto now = shortcuts.shortcut(vm::HotkeyNames::toggleOverlay());
    return now && now->key == Qt::Key_P && now->modifiers == (Qt::AltModifier | Qt::ShiftModifier);
  })) << recorder->text().toStdString();

  // The press is repeated while the server may still be settling the new grab.
  ASSERT_TRUE(waitUntil([&] {
    xdotool({"key", "alt+shift+p"});
    return waitUntil([&] { return overlay->toggles >= 1; }, std::chrono::seconds(1));
  }, std::chrono::seconds(10)));
  int toggles = overlay->toggles;
  xdotool({"key", "ctrl+super+p"});
  EXPECT_TRUE(staysAt(overlay->toggles, toggles)) << "the old combination is let go";
  settings->window()->close();
}

// The first start opens the set-up wizard; once closed, the status menu's "Replay Setup…" opens
// it again from its first page (the menu pops up where the pointer is, as above).
TEST(ShellTray, FirstStartOpensTheWizardAndReplaySetupReopensIt) {
  Shell shell;
  auto wizard = std::make_shared<vm::OnboardingWindowController>([] {
    return vm::OnboardingDependencies::forThisApplication(vm::StorageManager::shared(), vm::Clipboard::shared(),
                                                          vm::KeyboardShortcuts::shared(),
                                                          vm::PermissionProbes::shared());
  });
  shell.services.onboarding = wizard;
  auto& delegate = shell.start();
  auto wizardShown = [&] { return wizard->window() && wizard->window()->isVisible(); };
  ASSERT_TRUE(waitUntil(wizardShown)) << "the first start opens the wizard";
  wizard->window()->view()->advance();
  wizard->window()->close();
  EXPECT_TRUE(vm::StorageManager::shared().hasOnboarded());
  EXPECT_FALSE(wizard->window());

  QMenu* menu = delegate.statusItem()->menu();
  menu->popup(QPoint(100, 100));
  ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
  QAction* replay = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == QStringLiteral("Replay Setup\u2026")) replay = action;
  }
  ASSERT_TRUE(replay);
  ASSERT_TRUE(replay->isEnabled());
  clickAt(menu->mapToGlobal(menu->actionGeometry(replay).center()));
  ASSERT_TRUE(waitUntil(wizardShown)) << "Replay Setup opens it again";
  EXPECT_EQ(wizard->window()->view()->step(), vm::OnboardingStep::welcome) << "from its first page";
  wizard->finish();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ShellTray, QuitFromTheStatusMenuEndsTheApplicationCleanly) {
  TrayHost tray;
  ASSERT_TRUE(tray.ready());
  AppProcess app;
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();

  ASSERT_TRUE(clickPinUntilMenuOpens(app.pid(), [&] {
    return visibleWindowsOf(app.pid()).size() == 2;
  })) << "the pin docks and a click opens the menu";

  // Up from no selection picks the last item: "Quit Glimmerpad".
  xdotool({"key", "Up"});
  xdotool({"key", "Return"});
  ASSERT_TRUE(app.waitForExit());
  EXPECT_TRUE(app.exitedWithStatus(0)) << app.process().exitCode();
}

}  // namespace
