// Text recognition: TextRecognizer::recognizeJoined (Tesseract in-process, warm engine) against
// the `tesseract` command line on the same images in the same run: a 400 x 120 crop and a
// 1920 x 1080 screenshot-like image rendered in DejaVu Sans. Prints the median of each.
#include "BenchSupport.h"
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/TextRecognizer.h"

using vm::TextRecognizer;

namespace {

constexpr int kRuns = 9;

double medianMs(const std::function<bool()>& run, int runs = kRuns) {
  return bench::medianMs(run, runs, false);
}

QFont dejaVu(int pixels, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QImage crop() {
  QImage image(400, 120, QImage::Format_RGB32);
  image.fill(QColor(250, 250, 250));
  QPainter p(&image);
  p.setPen(QColor(30, 30, 30));
  p.setFont(dejaVu(26, true));
  p.drawText(QPoint(16, 46), QStringLiteral("INVOICE 4217"));
  p.setFont(dejaVu(16));
  p.drawText(QPoint(16, 90), QStringLiteral("Due 2026-03-31  Total 1,284.50 EUR"));
  return image;
}

// A desktop with a window: title bar, sidebar, body text, a table and a status line.
QImage screenshot() {
  QImage image(1920, 1080, QImage::Format_RGB32);
  image.fill(QColor(58, 76, 110));
  QPainter p(&image);
  const QRect window(120, 80, 1680, 920);
  p.fillRect(window, QColor(255, 255, 255));
  p.fillRect(QRect(window.x(), window.y(), window.width(), 40), QColor(232, 232, 236));
  p.setPen(QColor(40, 40, 40));
  p.setFont(dejaVu(15, true));
  p.drawText(QRect(window.x(), window.y(), window.width(), 40), Qt::AlignCenter,
             QStringLiteral("Orders - Customer Portal"));
  p.fillRect(QRect(window.x(), window.y() + 40, 260, window.height() - 40), QColor(245, 246, 248));
  p.setFont(dejaVu(15));
  const char* menu[] = {"Dashboard", "Orders", "Invoices", "Customers", "Products", "Reports", "Settings"};
  int y = window.y() + 90;
  for (const char* item : menu) {
    p.drawText(QPoint(window.x() + 28, y), QString::fromLatin1(item));
    y += 36;
  }
  p.setFont(dejaVu(24, true));
  p.drawText(QPoint(window.x() + 300, window.y() + 100), QStringLiteral("Order 7731 shipped to Berlin"));
  p.setFont(dejaVu(15));
  const QString body = QStringLiteral(
      "The parcel left the warehouse on Tuesday and should arrive within three working days. "
      "Tracking updates appear below as soon as the carrier reports them.");
  p.drawText(QRect(window.x() + 300, window.y() + 130, 1300, 60), Qt::TextWordWrap, body);
  y = window.y() + 230;
  p.setFont(dejaVu(15, true));
  p.drawText(QPoint(window.x() + 300, y), QStringLiteral("Item"));
  p.drawText(QPoint(window.x() + 900, y), QStringLiteral("Quantity"));
  p.drawText(QPoint(window.x() + 1200, y), QStringLiteral("Price"));
  p.setFont(dejaVu(15));
  for (int row = 0; row < 16; ++row) {
    y += 36;
    p.drawText(QPoint(window.x() + 300, y), QStringLiteral("Widget model %1-%2").arg(100 + row * 7).arg(QChar('A' + row % 6)));
    p.drawText(QPoint(window.x() + 900, y), QString::number(1 + row % 5));
    p.drawText(QPoint(window.x() + 1200, y), QStringLiteral("%1.%2 EUR").arg(12 + row * 3).arg(row * 7 % 100, 2, 10, QChar('0')));
  }
  p.fillRect(QRect(window.x(), window.bottom() - 32, window.width(), 32), QColor(232, 232, 236));
  p.setFont(dejaVu(13));
  p.drawText(QPoint(window.x() + 16, window.bottom() - 11), QStringLiteral("Connected - last sync 14:32"));
  return image;
}

bool runTesseract(const QString& imagePath, bool singleThread, QString* text = nullptr) {
  QProcess process;
  if (singleThread) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
  }
  process.start(QStringLiteral("tesseract"), {imagePath, QStringLiteral("stdout"), QStringLiteral("--oem"),
                                              QStringLiteral("1"), QStringLiteral("--dpi"), QStringLiteral("96")});
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    process.kill();
    process.waitForFinished(5000);
    return false;
  }
  if (text) *text = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  return true;
}

// A time, or why there is none (a run failed or passed the 60 s limit).
QString formatMs(double ms, int width) {
  const QString text = ms < 0 ? QStringLiteral("failed") : QString::number(ms, 'f', 1);
  return text.rightJustified(width) + (ms < 0 ? QStringLiteral("   ") : QStringLiteral(" ms"));
}

QString firstLine(const QString& text) { return text.section(QLatin1Char('\n'), 0, 0); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));

  QTemporaryDir dir;
  struct Sample {
    const char* name;
    QImage image;
    QString path;
  } samples[] = {{"crop 400x120", crop(), dir.filePath("crop.png")},
                 {"screenshot 1920x1080", screenshot(), dir.filePath("screenshot.png")}};

  QElapsedTimer first;
  first.start();
  TextRecognizer::recognizeJoined(samples[0].image);
  std::printf("first call on this thread (engine start-up + crop): %.1f ms\n", first.nsecsElapsed() / 1e6);

  QProcess probe;
  probe.start(QStringLiteral("tesseract"), {QStringLiteral("--version")});
  const bool haveCli = probe.waitForFinished(10000) && probe.exitCode() == 0;
  std::printf("\n%-22s %14s %14s %22s\n", "image", "in-process", "tesseract CLI", "CLI, OMP_THREAD_LIMIT=1");
  for (auto& s : samples) {
    s.image.save(s.path, "PNG");
    QString joined;
    const double inProcess = medianMs([&] {
      joined = TextRecognizer::recognizeJoined(s.image);
      return true;
    });
    QString cliText;
    // OpenMP's spinning threads make the default CLI very slow on a busy machine: fewer runs.
    const double cli = haveCli ? medianMs([&] { return runTesseract(s.path, false); }, 3) : -1;
    const double cliSingle = haveCli ? medianMs([&] { return runTesseract(s.path, true, &cliText); }) : -1;
    std::printf("%-22s %11.1f ms %s %s\n", s.name, inProcess, qPrintable(formatMs(cli, 11)),
                qPrintable(formatMs(cliSingle, 19)));
    std::printf("  in-process: %lld lines, first \"%s\"\n", (long long)joined.count(QLatin1Char('\n')) + 1,
                qPrintable(firstLine(joined)));
    if (haveCli) std::printf("  CLI:        first \"%s\"\n", qPrintable(firstLine(cliText)));
  }
  std::printf("\nmedians of %d runs (3 for the CLI with its default threads, 60 s limit per run);\n"
              "the CLI pays its start-up (model loading) on every run\n", kRuns);
  return 0;
}
