// The History panel over 200 and 2,000 stored snapshot sessions (each with its thumbnail, as the
// list leaves them after a first scan), shown on a real display: time from show() until the
// panel's loading page has gone to the screen, and until its first cards have (the scan runs on
// a worker thread; the goal times the cards, what the person waits for), and one refresh tick
// with nothing changed (the main-thread cost every 2 seconds while the panel is open). Prints
// medians and the goals; run it through `make bench` (a private display).
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/SendTargets.h"
#include "core/StorageManager.h"
#include "historypanel/HistoryView.h"

using vm::HistoryView;

namespace {

void writeSessions(int count) {
  const QString root = vm::StorageManager::shared().sessionsDir();
  QDir(root).removeRecursively();
  QImage thumbnail(400, 225, QImage::Format_RGB32);
  QImage region(120, 80, QImage::Format_RGB32);
  region.fill(Qt::darkCyan);
  const time_t now = ::time(nullptr);
  for (int i = 0; i < count; ++i) {
    const QString dir = root + QString::asprintf("/20260314-%06d.000", i);
    QDir().mkpath(dir);
    thumbnail.fill(QColor::fromHsv(i * 37 % 360, 120, 200));
    QPainter(&thumbnail).fillRect(40, 40, 200, 100, Qt::white);
    thumbnail.save(dir + "/thumbnail.png");
    region.save(dir + "/region-1.png");
    QFile manifest(dir + "/SESSION.md");
    manifest.open(QIODevice::WriteOnly);
    manifest.write(QString("# Glimmerpad Session\n\n- **Type:** snapshot\n\n## Annotations\n\n"
                           "### [1] App %1\n\n**Description:** button\n").arg(i).toUtf8());
    manifest.close();
    const struct timespec times[2] = {{0, UTIME_OMIT}, {now - (count - i), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(dir).constData(), times, 0);
  }
}

void waitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Notes the paints the widgets get: a top-level widget's paint and the flush of its pixels to
// the window happen in one go, so once the event loop has delivered a paint it is on screen.
class PaintWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      anyPainted = true;
      if (QByteArray(watched->metaObject()->className()) == "vm::HistoryRow") cardPainted = true;
    }
    return false;
  }
  bool anyPainted = false;
  bool cardPainted = false;
};

void measure(int count, bench::Goals& goals) {
  writeSessions(count);
  std::vector<double> firstPaint, listPainted;
  for (int run = 0; run < 5; ++run) {
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    auto view = std::make_unique<HistoryView>(vm::StorageManager::shared(), vm::SendTargets::shared());
    view->show();
    waitFor([&] { return watch.anyPainted; });  // the first frame: the loading page
    firstPaint.push_back(double(timer.nsecsElapsed()) / 1e6);
    waitFor([&] { return watch.cardPainted; });
    listPainted.push_back(double(timer.nsecsElapsed()) / 1e6);
    qApp->removeEventFilter(&watch);
  }
  // The first opening decodes the thumbnails; later ones find them decoded.
  const double coldCards = listPainted.front();
  std::sort(firstPaint.begin(), firstPaint.end());
  std::sort(listPainted.begin(), listPainted.end());

  HistoryView view(vm::StorageManager::shared(), vm::SendTargets::shared());
  bool published = false;
  QObject::connect(&view, &HistoryView::itemsPublished, [&] { published = true; });
  waitFor([&] { return published; });
  const int loads = view.loadsStarted();
  const double tick = bench::medianMs(
      [&] {
        view.checkForNewItems();
        return view.loadsStarted() == loads;
      },
      51, true);
  const double loadingPage = firstPaint[firstPaint.size() / 2];
  const double cards = listPainted[listPainted.size() / 2];
  std::printf("%5d sessions: loading page painted %.1f ms, first cards painted %.1f ms (first opening %.1f ms), "
              "refresh tick %.2f ms%s\n",
              count, loadingPage, cards, coldCards, tick, tick < 0 ? " (the tick reloaded: failure)" : "");
  if (count == 2000) {
    goals.check("2,000 sessions: show() to the first cards painted (median of 5 openings)",
                bench::format("%.1f ms", cards), "< 150 ms", cards < 150);
    goals.check("2,000 sessions: one refresh tick with nothing changed", bench::format("%.2f ms", tick), "< 20 ms",
                tick >= 0 && tick < 20);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
  QApplication app(argc, argv);
  bench::Goals goals("bench_history_panel");
  std::printf("History panel on screen, median of 5 openings\n");
  bench::printLoad();
  measure(200, goals);
  measure(2000, goals);
  return goals.exitStatus();
}
