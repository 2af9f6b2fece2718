// Whole-display capture to a PNG file, against maim and scrot on the same 1920x1080 display with a
// realistic desktop on it (a gradient wallpaper, two pages of text, a label). Like for like, each
// side is a whole process, from its start to the PNG file written: ours is glimmerpad-capture-once
// (open the X connection, list the displays, grab the first one, encode it as ScreenCapture does
// for a file, write it), which links only what a capture needs, as a screenshot command does. The
// three take turns run by run, so that each meets the same load. The same capture inside a
// process that already holds its connection (as the app captures) is printed apart, without a
// goal. Run it through `make bench`.
#include "BenchSupport.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/PngEncoder.h"
#include "core/ScreenCapture.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"

namespace {

constexpr int kRuns = 21;
// A capture command of ours is to be no slower than the faster of the usual ones.
constexpr double kGoalSpeedUp = 1.0;

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One side of the race: a name, how to run it once, the file it writes, its times.
struct Side {
  const char* name;
  std::function<bool()> run;
  QString file;
  std::vector<double> times;
  bool failed = false;
};

void print(const char* name, double ms, qint64 bytes) {
  if (ms < 0) {
    std::printf("  %-52s failed\n", name);
  } else {
    std::printf("  %-52s %8.1f ms   %7lld KiB\n", name, ms, static_cast<long long>(bytes / 1024));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench::Goals goals("bench_capture");
  const auto displays = vm::DisplayProvider::shared()->displays();
  if (displays.empty()) {
    std::fprintf(stderr, "bench_capture: no X display\n");
    return 1;
  }
  const auto& display = displays.front();

  std::vector<std::unique_ptr<QProcess>> windows;
  for (const QStringList& arguments : std::vector<QStringList>{
           {"--type", "desktop", "--pattern", "gradient", "--geometry", "1920x1080+0+0"},
           {"--title", "Document", "--pattern", "page", "--geometry", "1100x800+60+80"},
           {"--title", "Notes", "--pattern", "page", "--geometry", "700x600+1150+300"},
           {"--title", "Label", "--text", "Glimmerpad capture benchmark", "--geometry",
            "900x120+300+900"}}) {
    auto window = bench::startTestWindow(arguments);
    if (!window) {
      std::fprintf(stderr, "bench_capture: the test window did not start\n");
      return 1;
    }
    windows.push_back(std::move(window));
  }

  QTemporaryDir folder;
  const QString captureOnce = QStringLiteral(GLIMMERPAD_CAPTURE_ONCE);
  std::vector<Side> sides;
  sides.push_back({"glimmerpad-capture-once", {}, folder.filePath("glimmerpad.png"), {}});
  sides.push_back({"maim -u", {}, folder.filePath("maim.png"), {}});
  sides.push_back({"scrot -o", {}, folder.filePath("scrot.png"), {}});
  sides[0].run = [&] { return runTool(captureOnce, {sides[0].file}); };
  sides[1].run = [&] { return runTool("maim", {"-u", sides[1].file}); };
  sides[2].run = [&] { return runTool("scrot", {"-o", sides[2].file}); };
  for (int run = 0; run <= kRuns; ++run) {
    for (Side& side : sides) {
      if (side.failed) continue;
      QElapsedTimer timer;
      timer.start();
      side.failed = !side.run();
      if (run > 0) side.times.push_back(double(timer.nsecsElapsed()) / 1e6);  // run 0 warms up
    }
  }

  std::printf("Capture of a %dx%d display to a PNG file, median of %d runs, the three in turn\n",
              display.pixelSize.width(), display.pixelSize.height(), kRuns);
  bench::printLoad();
  std::printf("  alike: each is a whole process from its start to the PNG file written, of the same display\n");
  std::printf("  not alike: each has its own PNG encoder and compression (see the sizes); ours loads Qt's core and GUI\n");
  std::vector<double> figures;
  for (const Side& side : sides) {
    figures.push_back(side.failed ? -1 : median(side.times));
    print(side.name, figures.back(), QFile(side.file).size());
  }

  // The same work inside a process that keeps its connection (the app's case), and its parts.
  const double inProcessMs = bench::medianMs(
      [&] {
        return writeFile(folder.filePath("in-process.png"),
                         vm::ScreenCapture::encodePng(vm::ScreenCapture::captureDisplay(display.id, false).image));
      },
      kRuns, true);
  print("in a running process (connection open; no goal)", inProcessMs, QFile(folder.filePath("in-process.png")).size());
  QImage image;
  const double grabMs = bench::medianMs(
      [&] {
        image = vm::ScreenGrabber::shared()->captureDisplay(display.id, display.pixelSize, false);
        return !image.isNull();
      },
      kRuns, true);
  QByteArray png;
  const double encodeMs = bench::medianMs(
      [&] {
        png = vm::encodePngFast(image);
        return !png.isEmpty();
      },
      kRuns, true);
  std::printf("  of which: grab %.1f ms, PNG encoding %.1f ms\n", grabMs, encodeMs);

  std::vector<double> others;
  for (size_t i = 1; i < figures.size(); ++i)
    if (figures[i] > 0) others.push_back(figures[i]);
  const double fastest = others.empty() ? -1 : *std::min_element(others.begin(), others.end());
  const double speedUp = figures[0] > 0 && fastest > 0 ? fastest / figures[0] : 0;
  goals.check("display to PNG file, whole process, speed-up over the faster of maim and scrot",
              bench::format("%.1fx (%.1f vs %.1f ms)", speedUp, figures[0], fastest),
              bench::format(">= %.0fx", kGoalSpeedUp), speedUp >= kGoalSpeedUp);
  for (auto& window : windows) {
    window->terminate();
    window->waitForFinished(3000);
  }
  return figures[0] > 0 && fastest > 0 ? goals.exitStatus() : 1;
}
