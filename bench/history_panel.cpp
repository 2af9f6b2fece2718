// The History panel over 200 and 2,000 stored snapshot sessions (each with its thumbnail, as the
// list leaves them after a first scan): time to the panel's first paint, time until the cards are
// painted (the scan runs on a worker thread), and one refresh tick with nothing changed (the
// main-thread cost every 2 seconds while the panel is open). Prints medians.
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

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

void measure(int count) {
  writeSessions(count);
  std::vector<double> firstPaint, listPainted;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer timer;
    timer.start();
    auto view = std::make_unique<HistoryView>();
    view->show();
    view->grab();  // the first frame: the loading page
    firstPaint.push_back(double(timer.nsecsElapsed()) / 1e6);
    bool published = false;
    QObject::connect(view.get(), &HistoryView::itemsPublished, [&] { published = true; });
    waitFor([&] { return published; });
    view->grab();
    listPainted.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(firstPaint.begin(), firstPaint.end());
  std::sort(listPainted.begin(), listPainted.end());

  HistoryView view;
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
  std::printf("%5d sessions: first paint %.1f ms, cards painted %.1f ms, refresh tick %.2f ms%s\n", count,
              firstPaint[firstPaint.size() / 2], listPainted[listPainted.size() / 2], tick,
              tick < 0 ? " (the tick reloaded: failure)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
  QApplication app(argc, argv);
  std::printf("History panel (goal at 2,000: first paint under 150 ms, tick under 20 ms)\n");
  measure(200);
  measure(2000);
  return 0;
}
