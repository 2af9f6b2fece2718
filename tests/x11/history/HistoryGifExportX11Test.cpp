// GIF export from the History list on a real display: the GIF's path lands on the X clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "../../unit/history_panel/HistoryFixture.h"
#include "TestEnvironment.h"
#include "core/SendTargets.h"
#include "core/StorageManager.h"
#include "historypanel/HistoryView.h"

using namespace vm;

TEST(HistoryGifExportX11, ExportOfARecordedSessionCopiesItsPath) {
  const QString dir = history_test::recording("20260314-120000.000", "Terminal", false);
  ASSERT_TRUE(history_test::writeVideo(dir));
  HistoryView view(StorageManager::shared(), SendTargets::shared());
  bool published = false;
  // The list arrives by signal some time after the view is built, so items() is read only once it
  // has been published.
  QObject::connect(&view, &HistoryView::itemsPublished, [&] { published = true; });
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return published; }));
  ASSERT_EQ(view.items().size(), 1u);
  ASSERT_TRUE(view.items().front().hasMP4);

  view.exportGIF(view.items().front());
  // The clipboard gets the display form of the path, with the home folder written as ~, so the
  // expected text goes through displayPath too.
  const QString expected = StorageManager::shared().displayPath(dir + "/recording.gif");
  ASSERT_TRUE(glimmerpad_test::waitUntil([&] { return QApplication::clipboard()->text() == expected; },
                                         std::chrono::seconds(20)))
      << QApplication::clipboard()->text().toStdString();
  EXPECT_TRUE(expected.startsWith("~/"));
  // Once the path is copied, no item may still be marked as being exported.
  EXPECT_FALSE(view.exportingGIFId());
}
