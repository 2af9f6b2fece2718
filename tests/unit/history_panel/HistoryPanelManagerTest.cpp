// The panel: made once, toggled, hidden by close, never made twice.
#include <gtest/gtest.h>

#include "HistoryPanelSupport.h"
#include "core/SendTargets.h"
#include "core/StorageManager.h"
#include "historypanel/HistoryPanelManager.h"

using namespace vm;

TEST(HistoryPanelManager, TogglesOnePanelThatClosingOnlyHides) {
  HistoryPanelManager manager(StorageManager::shared(), SendTargets::shared());
  manager.hide();  // before it exists: nothing
  // The manager may or may not have a panel at this point, and the test accepts both. With none,
  // toggle has to make and show it; with one, show is used, since a toggle could hide a panel that
  // is already visible.
  QWidget* panel = manager.window();
  if (!panel) {
    manager.toggle();
    panel = manager.window();
  } else {
    manager.show();
  }
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->windowTitle(), "Glimmerpad History");
  EXPECT_EQ(panel->size(), QSize(400, 700));
  EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);

  panel->move(panel->pos() + QPoint(37, 21));
  // The position is read back after the move instead of being computed, so the later comparison
  // holds even if the window ended up somewhere other than requested.
  const QPoint moved = panel->pos();
  manager.toggle();
  EXPECT_FALSE(panel->isVisible());
  manager.toggle();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->pos(), moved) << "shown again where the person left it";

  panel->close();
  EXPECT_FALSE(panel->isVisible());
  manager.toggle();
  EXPECT_TRUE(panel->isVisible());
  // The same pointer after close and toggle shows that closing kept the widget alive, along with
  // whatever state it holds.
  EXPECT_EQ(manager.window(), panel) << "no second panel";
  manager.show();
  EXPECT_EQ(manager.window(), panel);
  manager.hide();
  EXPECT_FALSE(panel->isVisible());
}
