/*
 * Builds an AppDelegate over fakes that write to one shared journal, so a test can check the order
 * of steps across parts. A test calls startUp for a launched delegate, or makeDelegate when it
 * needs to act before or during the launch. The background flag and device folders are copied into
 * the environment, so they must be set before either call. TearDown then drops the delegate and
 * waits for the clean-up if a start-up ran.
 */
#pragma once
// The application delegate over journaling fakes, as its tests build it.
#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "ShellFakes.h"
#include "TestEnvironment.h"
#include "app/AppDelegate.h"
#include "app/StatusItem.h"
#include "core/HotkeyNames.h"
#include "core/KeyboardShortcuts.h"
#include "core/Preferences.h"
#include "platform/fake/FakeCaptureDevices.h"

namespace vm::shell_test {

using glimmerpad_test::waitUntil;

inline constexpr Qt::KeyboardModifiers kSuperCtrl = Qt::MetaModifier | Qt::ControlModifier;

// A delegate over journaling fakes; `terminated` counts how often it ended the application.
class AppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hotkeys = std::make_shared<JournalHotkeys>(journal);
    shortcuts = std::make_unique<KeyboardShortcuts>(vm::Preferences::shared(), hotkeys);
    devices = std::make_shared<FakeCaptureDevices>();
  }

  void TearDown() override {
    delegate.reset();
    // The clean-up runs on a worker and uses the storage: let it finish first.
    waitUntil([&] { return journal.contains("cleanup: cleanupExpired") || !started; });
  }

  AppDelegate& makeDelegate(bool withServices = true,
                            std::chrono::milliseconds stopBound = std::chrono::seconds(5)) {
    if (withServices) fakes.plugInto(services);
    AppDelegate::Environment env;
    env.storage = &storage;
    env.services = &services;
    env.shortcuts = shortcuts.get();
    env.devices = devices;
    env.deviceFolders = deviceFolders;
    // Only counts and journals, so the process lives on and a test can see whether a second quit
    // would end it twice.
    env.terminate = [this] {
      ++terminated;
      journal.add("app: terminate");
    };
    env.quitBound = stopBound;
    env.startedInBackground = background;
    delegate = std::make_unique<AppDelegate>(env);
    return *delegate;
  }

  AppDelegate& startUp(bool withServices = true) {
    makeDelegate(withServices);
    // Set before the launch, because from then on TearDown has a clean-up to wait for.
    started = true;
    delegate->applicationDidFinishLaunching();
    return *delegate;
  }

  // Looks through the status menu and one level of submenus for the exact title, dots included,
  // and returns the first match or null. Needs a delegate that has its status item.
  QAction* menuAction(const QString& title) {
    for (QAction* action : delegate->statusItem()->menu()->actions()) {
      if (action->text() == title) return action;
      if (action->menu()) {
        for (QAction* sub : action->menu()->actions()) {
          if (sub->text() == title) return sub;
        }
      }
    }
    return nullptr;
  }

  // Declared first because the fakes below are built on it; members are destroyed in reverse
  // order, so it outlives them all.
  Journal journal;
  JournalLog log{journal};
  JournalStorage storage{journal};
  AllFakes fakes{journal};
  AppServices services;
  std::shared_ptr<JournalHotkeys> hotkeys;
  std::unique_ptr<KeyboardShortcuts> shortcuts;
  std::shared_ptr<FakeCaptureDevices> devices;
  std::vector<QString> deviceFolders;
  std::unique_ptr<AppDelegate> delegate;
  bool started = false;
  bool background = false;  // started by an agent's launcher
  int terminated = 0;
};

}  // namespace vm::shell_test
