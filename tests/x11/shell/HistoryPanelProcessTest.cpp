// The History panel in the running application: its hotkey shows and hides it, and a person's
// clicks and menu choices on its cards keep the application running.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "../../unit/history_panel/HistoryFixture.h"
#include "ShellProcess.h"
#include "history/HistoryItem.h"
#include "historypanel/HistorySessionFiles.h"
#include "TestEnvironment.h"
#include "core/StorageManager.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;

// The panel's window, by its exact title; empty when it is not on screen.
QString historyPanel(qint64 pid) {
  for (const QString& window : visibleWindowsOf(pid))
    if (xdotool({"getwindowname", window}) == "Glimmerpad History") return window;
  return {};
}

bool historyPanelVisible(qint64 pid) { return !historyPanel(pid).isEmpty(); }

// Pixels of the copied mark's green ("Copied!" and the card's outline) in the panel.
int copiedGreenPixels(const QRect& panel) {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, panel.x(), panel.y(), panel.width(),
                                                                   panel.height()).toImage();
  int count = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.green() > 140 && c.red() < 110 && c.blue() < 130) ++count;
    }
  return count;
}

// Whether the picture of a card (blue) shows at `at`: the panel has loaded its cards.
bool cardPictureAt(const QPoint& at) {
  const QColor c = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
  return c.blue() > 150 && c.red() < 100 && c.green() < 100;
}

void click(const QPoint& at, int button = 1) {
  xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
  xdotool({"click", QString::number(button)});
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

namespace {

// A person clicks the cards one after another, then moves one to the Trash from its menu: the
// application keeps running, the clipboard holds each card's data in turn, the copied mark
// clears, and the session folder is in the Trash.
TEST(HistoryPanelProcess, CardClicksAndMoveToTrashKeepTheAppRunning) {
  // Three snapshot sessions (blue pictures: nothing on the cards is green but the copied mark).
  for (int i = 0; i < 3; ++i) history_test::snapshot(QString("20260314-12000%1.000").arg(i), "Editor", {1}, 30 - i * 10);
  std::vector<vm::HistoryItem> items = vm::HistoryItem::loadAll(vm::StorageManager::shared(), 30);
  ASSERT_EQ(items.size(), 3u);

  AppProcess app;
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();
  xdotool({"key", "--clearmodifiers", "ctrl+super+h"});
  QString panel;
  ASSERT_TRUE(waitUntil([&] { return !(panel = historyPanel(app.pid())).isEmpty(); }, std::chrono::seconds(10)));
  const QRect frame = windowGeometry(panel);
  ASSERT_EQ(frame.size(), QSize(400, 700));
  // Cards of a 16:9 picture are 208 pixels high with 6 between them, below the 10-pixel margin and
  // the hint: the middle of each card's picture.
  auto cardPoint = [&](size_t index) { return frame.topLeft() + QPoint(200, 10 + 30 + 90 + int(index) * 214); };

  // The panel lists its sessions once its scan has run: the cards are there before the clicks.
  for (size_t i = 0; i < items.size(); ++i)
    ASSERT_TRUE(waitUntil([&] { return cardPictureAt(cardPoint(i)); }, std::chrono::seconds(10))) << "card " << i;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < items.size(); ++i) {
      click(cardPoint(i));
      const QString expected = vm::HistorySessionFiles::copyText(items[i], vm::StorageManager::shared());
      ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == expected; }, std::chrono::seconds(5)))
          << "card " << i << ": " << QGuiApplication::clipboard()->text().toStdString();
      ASSERT_TRUE(app.running()) << app.standardError().data();
    }
  }
  // Once more, watching the card at once: it shows "Copied!" for two seconds from the click.
  click(cardPoint(1));
  EXPECT_TRUE(waitUntil([&] { return copiedGreenPixels(frame) > 20; }, std::chrono::seconds(2)))
      << "the card shows \"Copied!\"";
  EXPECT_TRUE(waitUntil([&] { return copiedGreenPixels(frame) == 0; }, std::chrono::seconds(5)))
      << "\"Copied!\" clears after 2 seconds";

  // Right-click the first card; "Move to Trash" is the menu's last entry.
  const int windowsBefore = int(visibleWindowsOf(app.pid()).size());
  click(cardPoint(0), 3);
  ASSERT_TRUE(waitUntil([&] { return int(visibleWindowsOf(app.pid()).size()) > windowsBefore; },
                        std::chrono::seconds(5)))
      << "the menu opens";
  xdotool({"key", "Up", "Return"});
  const QString trashed = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/" + items[0].id;
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(trashed + "/SESSION.md").isFile(); }, std::chrono::seconds(5)))
      << app.standardError().data();
  EXPECT_FALSE(QFileInfo::exists(items[0].sessionDir));

  // Still running and still answering: the card now first copies its own data.
  click(cardPoint(0));
  const QString next = vm::HistorySessionFiles::copyText(items[1], vm::StorageManager::shared());
  EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == next; }, std::chrono::seconds(5)))
      << QGuiApplication::clipboard()->text().toStdString();
  EXPECT_TRUE(app.running()) << app.standardError().data();
}

}  // namespace
