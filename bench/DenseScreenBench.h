#pragma once
// The dense-screen part of bench/ocr: a 1920 x 1080 terminal full of lines (a git log, `ls -l`,
// a build's output with long compiler commands), drawn here in DejaVu Sans Mono 14 px, light on
// dark with a coloured prompt, so that every run sees the same pixels. It is read warm by the
// engine as the capture tools read it (lines recognised in parallel on the shared workers) and by
// the tesseract command line on one thread, in turns, and both readings are scored.
// Goals: the screen in at most 1.5 s on 8 cores or more, the time scaled by 8 / cores on fewer
// (3 s on 4 cores, 6 s on 2); and, on any number of cores, at most the command line's one-thread
// time.
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "ScreenTextCorpus.h"
#include "core/TextRecognizer.h"
#include "platform/WorkerPool.h"
#include "platform/tesseract/TesseractEngines.h"
#include "screentext/ScreenTextPreparation.h"

namespace dense_screen {

struct Screen {
  QImage image;
  QStringList lines;  // the text of each row, as drawn
};

// Resident memory of this process, in MiB; nothing when /proc cannot be read.
inline std::optional<double> residentMiB() {
  const std::optional<long long> kiB = bench::procStatusKiB(QStringLiteral("/proc/self/status"), "VmRSS");
  return kiB ? std::optional<double>(double(*kiB) / 1024) : std::nullopt;
}

// Processor time this process has used, all its threads, in milliseconds.
inline double cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Words separated by single spaces: the two readers split a row into lines differently (the
// engine reads the columns of `ls -l` as lines of their own), so only the words and their order
// are compared.
inline QString words(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

// The terminal's rows, made up the same way on every run.
inline QStringList terminalRows(int columns) {
  uint32_t seed = 20261215;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  const QStringList files = {"AnnotationRenderer.cpp", "Base64.cpp", "CaptureSession.h", "DisplayLayout.cpp",
                             "ImageReduction.cpp", "Log.cpp", "PngEncoder.cpp", "RecognizedText.h",
                             "SessionManifest.cpp", "SpotlightBlur.cpp", "StorageManager.cpp", "TextRecognizer.cpp",
                             "ToolArguments.h", "notes_2026-12.txt", "run.sh", "CMakeLists.txt", "README.md"};
  const QStringList subjects = {"Capture: keep the pointer out of agent recordings",
                                "Text recognition: read the lines of a screen side by side",
                                "History: sort sessions by their last change",
                                "MCP: answer tools/list before the display is ready",
                                "Settings: a hotkey taken by the desktop is listed once",
                                "Recording: stop waits for the encoder at most 5 s"};
  const QStringList months = {"Oct", "Nov", "Dec"};
  QStringList rows;
  const QString prompt = QStringLiteral("ada@build:~/src/glimmerpad$ ");
  rows << prompt + QStringLiteral("git log --oneline -n 10");
  for (int i = 0; i < 10; ++i) {
    rows << QStringLiteral("%1 %2").arg(next(0xffffff), 7, 16, QLatin1Char('0')).arg(subjects[int(next(uint32_t(subjects.size())))]);
  }
  rows << prompt + QStringLiteral("ls -l VistamarkCore/core");
  rows << QStringLiteral("total %1").arg(600 + next(900));
  for (int i = 0; i < 17; ++i) {
    const bool folder = next(6) == 0;
    rows << QStringLiteral("%1 %2 ada ada %3 %4 %5 %6:%7 %8")
                .arg(folder ? "drwxr-xr-x" : (next(4) == 0 ? "-rwxr-xr-x" : "-rw-r--r--"))
                .arg(folder ? 2 + next(3) : 1)
                .arg(folder ? 4096 : 120 + next(40000), 6)
                .arg(months[int(next(3))])
                .arg(1 + next(28), 2)
                .arg(next(24), 2, 10, QLatin1Char('0'))
                .arg(next(60), 2, 10, QLatin1Char('0'))
                .arg(files[i]);
  }
  rows << prompt + QStringLiteral("make -j8 2>&1 | tail -n 30");
  int percent = 31;
  while (rows.size() < 62) {
    const QString file = files[int(next(13))];
    const QString object = QStringLiteral("VistamarkCore/CMakeFiles/VistamarkCore.dir/core/%1.o").arg(file);
    switch (next(3)) {
      case 0:
        rows << QStringLiteral("[%1%] Building CXX object %2").arg(percent, 3).arg(object);
        break;
      case 1:
        rows << QStringLiteral("/usr/bin/c++ -DQT_CORE_LIB -DQT_GUI_LIB -I/home/ada/src/glimmerpad/VistamarkCore "
                               "-isystem /usr/include/x86_64-linux-gnu/qt6 -O2 -g -std=c++20 -Wall -Wextra "
                               "-o %1 -c /home/ada/src/glimmerpad/VistamarkCore/core/%2")
                    .arg(object, file);
        break;
      default:
        rows << QStringLiteral("/home/ada/src/glimmerpad/VistamarkCore/core/%1:%2:%3: warning: unused variable "
                               "'count%4' [-Wunused-variable]")
                    .arg(file).arg(20 + next(400)).arg(3 + next(30)).arg(next(10));
        break;
    }
    percent = std::min(99, percent + int(next(4)));
  }
  rows << prompt;
  for (QString& row : rows) {
    if (row.size() > columns) row.truncate(columns);
    while (row.endsWith(QLatin1Char(' ')) && row != prompt) row.chop(1);
  }
  return rows;
}

inline Screen terminalScreen() {
  const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0, QStringLiteral("DejaVu Sans Mono")));
  font.setPixelSize(14);
  const QFontMetrics metrics(font);
  const int pitch = 17, left = 6;
  Screen screen;
  screen.image = QImage(1920, 1080, QImage::Format_RGB32);
  screen.image.fill(QColor(0x1e, 0x1e, 0x1e));
  const int columns = (1920 - 2 * left) / metrics.horizontalAdvance(QLatin1Char('M'));
  screen.lines = terminalRows(columns);
  QPainter painter(&screen.image);
  painter.setFont(font);
  const QColor text(0xd4, 0xd4, 0xd4), user(0x4e, 0xc9, 0x4e), path(0x56, 0x9c, 0xd6);
  int baseline = 2 + metrics.ascent();
  for (const QString& row : screen.lines) {
    // The prompt's user and folder in their colours, as a shell's default prompt draws them.
    int x = left;
    auto draw = [&](const QString& piece, const QColor& colour) {
      painter.setPen(colour);
      painter.drawText(QPoint(x, baseline), piece);
      x += metrics.horizontalAdvance(piece);
    };
    if (row.startsWith(QLatin1String("ada@build:"))) {
      const qsizetype dollar = row.indexOf(QLatin1Char('$'));
      draw(row.left(9), user);
      draw(QStringLiteral(":"), text);
      draw(row.mid(10, dollar - 10), path);
      draw(row.mid(dollar), text);
    } else {
      draw(row, text);
    }
    baseline += pitch;
  }
  return screen;
}

// Runs the dense-screen part; `cli` reads an image file with the tesseract command line on one
// thread (null when there is none) and gives its text. The exit status: 0 when every goal passed.
inline int run(const std::function<bool(const QString&, QString*)>& cli, const QTemporaryDir& dir) {
  const Screen screen = terminalScreen();
  const QString path = dir.filePath(QStringLiteral("dense-terminal.png"));
  screen.image.save(path, "PNG");
  const QString truth = words(screen.lines.join(QLatin1Char('\n')));
  const int cores = bench::usableCores();
  std::printf("\ndense screen: a 1920x1080 terminal, %lld rows of DejaVu Sans Mono 14 px (%lld characters); "
              "%d cores usable, %d threads recognise\n",
              (long long)screen.lines.size(), (long long)truth.size(), cores,
              vm::WorkerPool::shared().concurrency());

  QElapsedTimer prepareTimer;
  prepareTimer.start();
  const size_t blocks = vm::ScreenTextPreparation().prepare(screen.image).size();
  const double prepareMs = prepareTimer.nsecsElapsed() / 1e6;

  // The first read starts its engines: none is kept from the parts before.
  vm::TesseractEngines::shared().releaseKept();
  const double before = residentMiB().value_or(NAN);
  QElapsedTimer timer;
  timer.start();
  QString ours = vm::TextRecognizer::recognizeJoined(screen.image);
  const double coldMs = timer.nsecsElapsed() / 1e6;
  const double after = residentMiB().value_or(NAN);

  // In turns, so that both see the same load.
  constexpr int kTurns = 3;
  std::vector<double> oursMs, cliMs;
  double oursCpuMs = 0;
  QString cliText;
  bool cliFailed = !cli;
  for (int i = 0; i < kTurns; ++i) {
    timer.restart();
    const double cpuBefore = cpuMs();
    ours = vm::TextRecognizer::recognizeJoined(screen.image);
    oursMs.push_back(timer.nsecsElapsed() / 1e6);
    oursCpuMs += (cpuMs() - cpuBefore) / kTurns;
    if (!cliFailed) {
      timer.restart();
      cliFailed = !cli(path, &cliText);
      cliMs.push_back(timer.nsecsElapsed() / 1e6);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double oursMedian = median(oursMs);
  const double cliMedian = cliFailed ? -1 : median(cliMs);
  auto accuracy = [&](const QString& read) {
    return 100.0 * (1.0 - double(glimmerpad_test::editDistance(words(read), truth)) / std::max<qsizetype>(truth.size(), 1));
  };
  std::printf("%-34s %10s %12s\n", "reader", "time", "characters");
  std::printf("%-34s %7.0f ms %10.2f %%\n", "engine, warm (median of 3)", oursMedian, accuracy(ours));
  std::printf("%-34s %7.0f ms   (engines started on every thread that reads)\n", "engine, first call", coldMs);
  if (cliFailed) {
    std::printf("%-34s %10s\n", "tesseract CLI, one thread", "-");
  } else {
    std::printf("%-34s %7.0f ms %10.2f %%\n", "tesseract CLI, one thread (median)", cliMedian, accuracy(cliText));
  }
  std::printf("engine: %.0f ms of processor time a read, all threads; its preparation (one thread) %.0f ms, "
              "giving %zu lines to read\n", oursCpuMs, prepareMs, blocks);
  std::printf("memory: resident %.0f MiB before the first dense read (no engine kept), %.0f MiB after (+%.0f MiB: "
              "an engine for each thread that read, and the read's images)\n",
              before, after, after - before);
  bench::printLoad();
  std::printf("alike: the same pixels, read warm in this process / by a fresh command line each turn, in turns; "
              "characters: the words in order, spacing and line breaks not counted\n"
              "not alike: the command line (OMP_THREAD_LIMIT=1, its default options) pays its model loading on "
              "every run and reads on one thread; the engine prepares each line and reads them side by side\n");

  bool failed = false;
  auto goal = [&](const char* what, double ms, const QString& limit, bool pass) {
    std::printf("goal: ocr | %s | %.0f ms | %s | %s\n", what, ms, qPrintable(limit), pass ? "PASS" : "FAIL");
    failed = failed || !pass;
  };
  // 1.5 s on 8 cores; a process held to fewer cores (taskset, a container) has the time scaled by
  // the cores it lacks, so the goal asks the same of every core it may use.
  const int goalCores = std::min(cores, 8);
  const double scaledGoalMs = 1500.0 * 8 / goalCores;
  goal(qPrintable(QStringLiteral("dense 1920x1080 screen, %1 core%2 usable (1.5 s on 8 cores%3)")
                      .arg(cores)
                      .arg(cores == 1 ? "" : "s")
                      .arg(goalCores < 8 ? QStringLiteral(", scaled by 8/%1").arg(goalCores) : QString())),
       oursMedian, QStringLiteral("<= %1 ms").arg(scaledGoalMs, 0, 'f', 0), oursMedian <= scaledGoalMs);
  // However few the cores, never slower than the command line on one thread.
  const bool known = cliMedian > 0;
  goal(qPrintable(QStringLiteral("dense 1920x1080 screen, %1 core%2 usable, beside the CLI on one thread")
                      .arg(cores)
                      .arg(cores == 1 ? "" : "s")),
       oursMedian, known ? QStringLiteral("<= %1 ms (CLI)").arg(cliMedian, 0, 'f', 0) : QStringLiteral("<= CLI (no CLI)"),
       known && oursMedian <= cliMedian);
  // The same text: reading side by side must not cost what is read (lines cut apart or run
  // together read worse than the command line's whole page).
  const double ourCharacters = accuracy(ours);
  const bool sameText = ourCharacters >= 95;
  std::printf("goal: ocr | dense 1920x1080 screen, characters read right | %.1f %% | >= 95 %% | %s\n", ourCharacters,
              sameText ? "PASS" : "FAIL");
  failed = failed || !sameText;
  return failed ? 1 : 0;
}

}  // namespace dense_screen
