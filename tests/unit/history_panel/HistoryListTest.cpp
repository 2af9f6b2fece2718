// The list: its three pages, newest-first cards keyed by session, and the poll that takes up new,
// removed and changed session folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "HistoryFixture.h"
#include "HistoryPanelSupport.h"

using namespace vm;
using namespace history_test;

TEST(HistoryList, ShowsLoadingThenTheEmptyPageWithoutSessions) {
  HistoryView view;
  EXPECT_TRUE(view.isLoading());
  EXPECT_EQ(view.page(), HistoryView::Page::loading);
  ASSERT_TRUE(waitForPublish(view));
  EXPECT_FALSE(view.isLoading());
  EXPECT_EQ(view.page(), HistoryView::Page::empty);
  EXPECT_TRUE(view.rows().empty());
}

TEST(HistoryList, ListsAllThreeKindsNewestFirstAndReloadsNeverShowLoading) {
  snapshot("20260314-100000.000", "Safari", {1}, 300);
  recording("20260314-110000.000", "Terminal", true, 200);
  present("20260314-120000.000", "Keynote", 4, 1, 100);
  HistoryView view;
  ASSERT_TRUE(waitForPublish(view));
  EXPECT_EQ(view.page(), HistoryView::Page::list);
  EXPECT_EQ(rowIds(view), (QStringList{"20260314-120000.000", "20260314-110000.000", "20260314-100000.000"}));
  EXPECT_EQ(view.knownIds().size(), 3);

  // A reload keeps the cards of sessions still listed (same widgets) and never shows the spinner.
  HistoryRow* first = view.rows().front();
  ASSERT_TRUE(waitForPublish(view, [&] { view.loadItems(); }));
  EXPECT_EQ(view.page(), HistoryView::Page::list);
  EXPECT_EQ(view.rows().front(), first);
}

TEST(HistoryList, PollTakesUpNewRemovedAndChangedFoldersWithinOneTick) {
  const QString older = snapshot("20260314-100000.000", "Safari", {1}, 300);
  HistoryView view;
  ASSERT_TRUE(waitForPublish(view));
  ASSERT_EQ(rowIds(view), QStringList{"20260314-100000.000"});

  // Nothing changed: no reload.
  int loads = view.loadsStarted();
  view.checkForNewItems();
  EXPECT_EQ(view.loadsStarted(), loads);

  // The `latest` link and hidden entries never count.
  ASSERT_TRUE(QFile::link(older, sessionsDir() + "/latest"));
  QDir().mkpath(sessionsDir() + "/.hidden");
  view.checkForNewItems();
  EXPECT_EQ(view.loadsStarted(), loads);

  // A new session is listed at the top after one tick.
  snapshot("20260314-110000.000", "Mail", {1, 2}, 0);
  ASSERT_TRUE(waitForPublish(view, [&] { view.checkForNewItems(); }));
  EXPECT_EQ(rowIds(view), (QStringList{"20260314-110000.000", "20260314-100000.000"}));

  // A file added to a session folder (an exported GIF) changes that folder's time.
  glimmerpad_test::writeFile(older + "/recording.gif", "GIF89a");
  ASSERT_TRUE(waitForPublish(view, [&] { view.checkForNewItems(); }));
  EXPECT_EQ(rowIds(view).first(), "20260314-100000.000");

  // A folder removed outside the program drops out.
  ASSERT_TRUE(QDir(older).removeRecursively());
  ASSERT_TRUE(waitForPublish(view, [&] { view.checkForNewItems(); }));
  EXPECT_EQ(rowIds(view), QStringList{"20260314-110000.000"});
}

// Scans that pile up behind one held by a slow file would take every worker thread: requests made
// while a scan runs are folded into one scan that starts after it, and that one sees them all.
TEST(HistoryList, OneScanRunsAtATimeAndRequestsMeanwhileFoldIntoOne) {
  snapshot("20260314-100000.000", "Safari", {1}, 300);
  HistoryView view;
  ASSERT_TRUE(waitForPublish(view));
  const int loads = view.loadsStarted();
  ASSERT_TRUE(waitForPublish(view, [&] {
    view.loadItems();
    snapshot("20260314-110000.000", "Mail", {1}, 0);
    view.loadItems();
    view.loadItems();
    EXPECT_EQ(view.loadsStarted(), loads + 1) << "no second scan while the first runs";
    EXPECT_FALSE(view.isSettled());
  }));
  EXPECT_EQ(view.loadsStarted(), loads + 2);
  EXPECT_EQ(rowIds(view), (QStringList{"20260314-110000.000", "20260314-100000.000"}));
}

// Folders beyond the newest 30, and folders without a manifest, are part of the known state.
TEST(HistoryList, MoreThanThirtySessionsDoNotReloadOnEveryTick) {
  for (int i = 0; i < 33; ++i) recording(QString("20260314-1%1.000").arg(i, 5, 10, QChar('0')), "App", false, 1000 - i);
  QDir().mkpath(sessionsDir() + "/not-a-session");
  HistoryView view;
  ASSERT_TRUE(waitForPublish(view));
  EXPECT_EQ(view.rows().size(), 30u);
  const int loads = view.loadsStarted();
  view.checkForNewItems();
  view.checkForNewItems();
  EXPECT_EQ(view.loadsStarted(), loads);
}

// A picture of the panel over 200 sessions of all three kinds, for a person to look at.
TEST(HistoryList, ScreenshotOverTwoHundredSessions) {
  for (int i = 0; i < 200; ++i) {
    const QString id = QString("20260314-%1.000").arg(i, 6, 10, QChar('0'));
    const qint64 age = (200 - i) * 600;
    switch (i % 3) {
      case 0: snapshot(id, "Safari", {1, 2}, age); break;
      case 1: recording(id, "Terminal", true, age); break;
      default: present(id, "Keynote", i % 7, i % 2, age); break;
    }
  }
  HistoryView view;
  view.show();
  ASSERT_TRUE(waitForPublish(view));
  ASSERT_EQ(view.rows().size(), 30u);
  EXPECT_EQ(view.rows().front()->item().id, "20260314-000199.000");
  view.copyToClipboard(view.items().at(1));
  QCoreApplication::processEvents();
  const QImage shot = view.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(glimmerpad_test::artifactsDir() + "/history-panel.png"));
}
