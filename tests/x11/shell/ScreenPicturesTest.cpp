// Pictures of the History panel and of every page of the set-up wizard as a person sees them in
// the running application, written to build/artifacts with the screen's size in their names
// (scripts/screen-pictures takes them on a 1366 x 768 screen). Each wizard page must fit the screen.
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

#include "../../unit/history_panel/HistoryFixture.h"
#include "ScreenPictures.h"
#include "ShellProcess.h"
#include "TestEnvironment.h"
#include "TestWindowProcess.h"
#include "core/StorageManager.h"
#include "history/HistoryItem.h"
#include "historypanel/HistorySessionFiles.h"

namespace {

using namespace shell_test;
using glimmerpad_test::waitUntil;

QString windowNamed(qint64 pid, const QString& title) {
  for (const QString& window : visibleWindowsOf(pid))
    if (xdotool({"getwindowname", window}) == title) return window;
  return {};
}

using screen_pictures::picturePath;
using screen_pictures::steadyScreen;

void save(const QImage& picture, const QString& name) {
  const QString path = picturePath(name);
  EXPECT_TRUE(picture.save(path)) << path.toStdString();
}

// Opens the History panel of a freshly started application; empty when it did not show.
QString openHistory(AppProcess& app) {
  if (!app.waitForStandardError("glimmerpad: running.")) return {};
  xdotool({"key", "--clearmodifiers", "ctrl+super+h"});
  QString panel;
  waitUntil([&] { return !(panel = windowNamed(app.pid(), "Glimmerpad History")).isEmpty(); },
            std::chrono::seconds(10));
  return panel;
}

TEST(ScreenPictures, HistoryPanelEmptyWithCardsOfEachKindAndCopied) {
  {
    AppProcess app;
    ASSERT_FALSE(openHistory(app).isEmpty()) << app.standardError().data();
    save(steadyScreen(), "history-empty");
  }

  // Sessions written while no application runs, so the panel reads each whole.
  history_test::snapshot("20260314-100000.000", "Firefox", {1, 2}, 300);
  history_test::recording("20260314-110000.000", "Terminal", true, 200);
  history_test::present("20260314-120000.000", "Slides", 4, 1, 100);
  AppProcess app;
  const QString panel = openHistory(app);
  ASSERT_FALSE(panel.isEmpty()) << app.standardError().data();
  const QRect frame = windowGeometry(panel);
  const QPoint firstCard(frame.x() + 200, frame.y() + 130);
  ASSERT_TRUE(waitUntil([&] {
    const QImage spot = QGuiApplication::primaryScreen()->grabWindow(0, firstCard.x(), firstCard.y(), 1, 1).toImage();
    return spot.pixelColor(0, 0).lightness() > 80;
  }, std::chrono::seconds(10))) << "the first card's picture shows";
  save(steadyScreen(), "history-cards");

  std::vector<vm::HistoryItem> items = vm::HistoryItem::loadAll(vm::StorageManager::shared(), 30);
  ASSERT_EQ(items.size(), 3u);
  xdotool({"mousemove", QString::number(firstCard.x()), QString::number(firstCard.y())});
  xdotool({"click", "1"});
  const QString expected = vm::HistorySessionFiles::copyText(items.front(), vm::StorageManager::shared());
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == expected; }, std::chrono::seconds(5)));
  save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "history-copied");
  EXPECT_TRUE(app.running());
}

// The README's picture: the annotate overlay over two windows, with two labelled regions and an
// arrow, as a person makes them with the mouse and keys (scripts/screen-pictures copies the
// 1366 x 768 one into docs/pictures/annotate.png).
TEST(ScreenPictures, AnnotateAtWork) {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const int w = screen.width(), h = screen.height();
  glimmerpad_test::TestWindowProcess page, photo;
  ASSERT_TRUE(page.start({"--title", "Release notes", "--class", "Notes", "--pattern", "page", "--geometry",
                          QStringLiteral("%1x%2+%3+%4").arg(w * 45 / 100).arg(h * 70 / 100).arg(w * 5 / 100).arg(h * 12 / 100)}));
  ASSERT_TRUE(photo.start({"--title", "Preview", "--class", "Viewer", "--pattern", "gradient", "--geometry",
                           QStringLiteral("%1x%2+%3+%4").arg(w * 40 / 100).arg(h * 55 / 100).arg(w * 55 / 100).arg(h * 20 / 100)}));
  AppProcess app;
  ASSERT_TRUE(app.waitForStandardError("glimmerpad: running.")) << app.standardError().data();
  xdotool({"key", "--clearmodifiers", "ctrl+super+p"});
  ASSERT_TRUE(waitUntil([&] { return !windowNamed(app.pid(), "Glimmerpad Overlay").isEmpty(); },
                        std::chrono::seconds(10)));
  auto drag = [](QPoint from, QPoint to) {
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 4; ++step) {
      const QPoint at = from + (to - from) * step / 4;
      xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
    xdotool({"mouseup", "1"});
  };
  auto region = [&](QPoint from, QPoint to, const QString& label) {
    drag(from, to);
    // The region's note opens as the button comes up, with the keyboard: the label, then Return
    // (the server hands the app the keys after the button).
    xdotool({"type", "--delay", "20", label});
    xdotool({"key", "Return"});
  };
  region({w * 8 / 100, h * 18 / 100}, {w * 40 / 100, h * 34 / 100}, "This heading is wrong");
  region({w * 60 / 100, h * 30 / 100}, {w * 88 / 100, h * 62 / 100}, "Use this picture");
  xdotool({"key", "m"});
  // The arrow tool of the markup palette, which stands centred above the bottom bar.
  xdotool({"mousemove", QString::number(w / 2 - 179), QString::number(h - 107)});
  xdotool({"click", "1"});
  drag({w * 45 / 100, h * 60 / 100}, {w * 60 / 100, h * 48 / 100});
  // Onto the bottom bar: the pointer's guide lines are not in the picture's way.
  xdotool({"mousemove", QString::number(w / 2 - 60), QString::number(h - 25)});
  save(steadyScreen(), "annotate");
  xdotool({"key", "Escape"});
  EXPECT_TRUE(app.running());
}

TEST(ScreenPictures, EveryWizardPageFitsTheScreen) {
  AppProcess app({}, QProcessEnvironment::systemEnvironment(), /*firstStart=*/true);
  QString wizard;
  ASSERT_TRUE(waitUntil([&] { return !(wizard = windowNamed(app.pid(), "Welcome to Glimmerpad")).isEmpty(); },
                        std::chrono::seconds(15)))
      << app.standardError().data();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  xdotool({"windowactivate", "--sync", wizard});
  for (int page = 0; page < 10; ++page) {
    const QRect frame = windowGeometry(wizard);
    EXPECT_TRUE(screen.contains(frame)) << "page " << page << " at " << frame.x() << "," << frame.y() << " "
                                        << frame.width() << "x" << frame.height();
    save(steadyScreen(), QStringLiteral("wizard-page-%1").arg(page + 1, 2, 10, QChar('0')));
    if (page == 9) break;
    // Return presses "Continue" (this display grants both permissions the wizard checks).
    xdotool({"key", "--clearmodifiers", "Return"});
  }
  // Escape closes it: set-up is done, the application keeps running.
  xdotool({"key", "--clearmodifiers", "Escape"});
  EXPECT_TRUE(waitUntil([&] { return windowNamed(app.pid(), "Welcome to Glimmerpad").isEmpty(); }));
  EXPECT_TRUE(waitUntil([] { return vm::StorageManager::shared().hasOnboarded(); }));
  EXPECT_TRUE(app.running());
}

}  // namespace
