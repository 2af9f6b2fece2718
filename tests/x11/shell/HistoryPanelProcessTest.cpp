// The History panel in the running application: its hotkey shows the panel and hides it again.
#include <gtest/gtest.h>

#include "ShellProcess.h"
#include "TestEnvironment.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;

// Qt adds the application's display name to window titles: "Glimmerpad History — Glimmerpad".
bool historyPanelVisible(qint64 pid) {
  for (const QString& window : visibleWindowsOf(pid))
    if (xdotool({"getwindowname", window}).startsWith("Glimmerpad History")) return true;
  return false;
}

TEST(HistoryPanelProcess, HotkeyTogglesThePanel) {
  AppProcess app;
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();
  EXPECT_FALSE(historyPanelVisible(app.pid()));

  xdotool({"key", "--clearmodifiers", "ctrl+super+h"});
  ASSERT_TRUE(waitUntil([&] { return historyPanelVisible(app.pid()); }, std::chrono::seconds(10)))
      << app.standardError().data();

  xdotool({"key", "--clearmodifiers", "ctrl+super+h"});
  EXPECT_TRUE(waitUntil([&] { return !historyPanelVisible(app.pid()); }, std::chrono::seconds(10)));

  xdotool({"key", "--clearmodifiers", "ctrl+super+h"});
  EXPECT_TRUE(waitUntil([&] { return historyPanelVisible(app.pid()); }, std::chrono::seconds(10)))
      << "the same panel comes back";
}

}  // namespace
