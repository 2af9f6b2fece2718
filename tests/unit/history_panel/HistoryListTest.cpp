// The list: its three pages, newest-first cards keyed by session, and the poll that takes up new,
// removed and changed session folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>

#include <cmath>

#include "HistoryFixture.h"
#include "HistoryPanelSupport.h"
#include "ReadableLabels.h"

using namespace vm;
using namespace history_test;

TEST(HistoryList, ShowsLoadingThenTheEmptyPageWithoutSessions) {
  HistoryView view(StorageManager::shared(), SendTargets::shared());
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
  HistoryView view(StorageManager::shared(), SendTargets::shared());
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
  HistoryView view(StorageManager::shared(), SendTargets::shared());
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
  HistoryView view(StorageManager::shared(), SendTargets::shared());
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
  HistoryView view(StorageManager::shared(), SendTargets::shared());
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
  HistoryView view(StorageManager::shared(), SendTargets::shared());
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

namespace {

double luminance(QColor c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The best contrast of any pixel in `area` against the area's corner (its background).
double textContrast(const QImage& shot, const QRect& area) {
  const QColor background = shot.pixelColor(area.topLeft());
  double best = 1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) best = std::max(best, contrast(shot.pixelColor(x, y), background));
  return best;
}

}  // namespace

// The hint and the empty page's texts as painted on the dark panel: readable (4.5:1, 3:1 from
// 18 px) where they are drawn, and whole inside the 380-point list (wrapped rather
// than cut).
TEST(HistoryList, TextsAreReadableAndFitThePanel) {
  glimmerpad_test::loadTestFonts();
  for (bool withSession : {false, true}) {
    if (withSession) snapshot("20260314-100000.000", "Safari", {1}, 300);
    HistoryView view(StorageManager::shared(), SendTargets::shared());
    ASSERT_TRUE(waitForPublish(view));
    view.show();
    QCoreApplication::processEvents();
    const QImage shot = view.grab().toImage();
    int checked = 0;
    for (QLabel* label : view.findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      ++checked;
      const QRect area(label->mapTo(&view, QPoint(0, 0)), label->size());
      EXPECT_TRUE(QRect(0, 0, 380, 680).contains(area)) << label->text().toStdString();
      EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
      EXPECT_LE(QFontMetrics(label->font())
                    .boundingRect(QRect(0, 0, label->width(), 1000), Qt::AlignCenter | Qt::TextWordWrap, label->text())
                    .width(),
                label->width())
          << label->text().toStdString();
      EXPECT_GE(textContrast(shot, area), 3.0) << label->text().toStdString();
    }
    EXPECT_EQ(checked, withSession ? 1 : 2);
    for (const auto& text : glimmerpad_test::labelContrasts(view)) {
      EXPECT_TRUE(text.readable()) << "\"" << text.text << "\" (" << text.pixelSize << " px) drawn at " << text.drawnWith
                                   << ":1, strongest pixel " << text.inked << ":1 on "
                                   << text.background.name().toStdString();
    }
  }
}
