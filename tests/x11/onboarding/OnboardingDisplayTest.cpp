// The set-up wizard on a real display with a window manager: the probes find what they look for,
// and the application's first start opens the wizard, which the window's close button finishes.
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "DefaultBackends.h"

#include "../shell/ShellProcess.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "core/StorageManager.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "platform/fake/FakePermissionProbes.h"
#include "platform/x11/X11PermissionProbes.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;

TEST(OnboardingDisplay, ProbesSeeTheScreenAndTheWindowManager) {
  vm::X11PermissionProbes probes;
  EXPECT_TRUE(probes.canRecordScreen());
  EXPECT_TRUE(probes.canControlWindows()) << "openbox follows EWMH and Xvfb has XTEST";
}

TEST(OnboardingDisplay, ProbesReportNothingWithoutADisplay) {
  QByteArray display = qgetenv("DISPLAY");
  qputenv("DISPLAY", ":65000");
  vm::X11PermissionProbes probes;
  bool screen = probes.canRecordScreen();
  bool windows = probes.canControlWindows();
  qputenv("DISPLAY", display);
  EXPECT_FALSE(screen);
  EXPECT_FALSE(windows);
}

QStringList wizardWindows(qint64 pid) {
  QStringList found;
  for (const QString& window : visibleWindowsOf(pid)) {
    if (xdotool({"getwindowname", window}) == "Welcome to Glimmerpad") found << window;
  }
  return found;
}

TEST(OnboardingDisplay, FirstStartOpensTheWizardAndClosingItFinishesSetUp) {
  ASSERT_FALSE(vm::StorageManager::shared().hasOnboarded());
  AppProcess app({}, QProcessEnvironment::systemEnvironment(), /*firstStart=*/true);
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: first launch — showing onboarding wizard"))
      << app.standardError().data();
  QStringList windows;
  ASSERT_TRUE(waitUntil([&] {
    windows = wizardWindows(app.pid());
    return windows.size() == 1;
  }, std::chrono::seconds(15))) << "one wizard window";

  // The person closes it with the window manager's close (openbox: Alt+F4).
  ASSERT_TRUE(waitUntil([&] {
    xdotool({"windowactivate", "--sync", windows.first()});
    xdotool({"key", "--clearmodifiers", "alt+F4"});
    return waitUntil([&] { return wizardWindows(app.pid()).isEmpty(); }, std::chrono::seconds(2));
  }, std::chrono::seconds(15)));
  EXPECT_TRUE(waitUntil([] { return vm::StorageManager::shared().hasOnboarded(); }));
  EXPECT_TRUE(app.running()) << "closing the wizard does not quit the application";
}

TEST(OnboardingDisplay, LaterStartsOpenNoWizard) {
  AppProcess app;  // set up already
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();
  EXPECT_TRUE(app.standardError().contains("hasOnboarded=true — skipping wizard"));
  EXPECT_TRUE(wizardWindows(app.pid()).isEmpty());
}

// A grant made while the person was in another application shows when they come back.
TEST(OnboardingDisplay, ComingBackFromAnotherApplicationFrontsTheWizardAndReadsTheGrantsAgain) {
  auto probes = vm::FakePermissionProbes::install();
  vm::OnboardingWindowController wizard([probes] {
    vm::OnboardingDependencies deps;
    deps.storage = &vm::StorageManager::shared();
    deps.permissions = probes;
    return deps;
  });
  wizard.show();
  ASSERT_TRUE(waitUntil([&] { return wizard.window() && wizard.window()->isActiveWindow(); }));
  EXPECT_FALSE(wizard.window()->view()->accessibilityGranted());

  glimmerpad_test::TestWindowProcess other;
  ASSERT_TRUE(other.start({"--title", "Other Application"}));
  xdotool({"windowactivate", "--sync", QString::number(other.windowId())});
  ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
  probes->windows = true;  // say, a window manager was started meanwhile

  const QString ours = QString::number(wizard.window()->winId());
  xdotool({"windowactivate", "--sync", ours});
  EXPECT_TRUE(waitUntil([&] { return wizard.window()->view()->accessibilityGranted(); }));

  // Once finished, becoming active again opens nothing.
  wizard.finish();
  xdotool({"windowactivate", "--sync", QString::number(other.windowId())});
  EXPECT_FALSE(wizard.window());
  vm::installDefaultBackends();  // later tests get the real probes again
}

}  // namespace
