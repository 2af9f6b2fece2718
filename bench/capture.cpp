// Whole-display capture to a PNG file: ScreenCapture::captureDisplay against maim and scrot on the
// same 1920x1080 display, with a realistic desktop on it (a gradient wallpaper, two pages of text,
// a label). Prints the median of each; run it through `make bench` (a private display).
#include "BenchSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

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

bool runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(program, arguments);
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

double medianMs(const std::function<bool()>& run) { return bench::medianMs(run, kRuns, true); }

// Starts a test window; says so when it does not come up.
std::unique_ptr<QProcess> startWindow(const QStringList& arguments) {
  auto process = bench::startTestWindow(arguments);
  if (!process) std::fprintf(stderr, "bench_capture: the test window did not start\n");
  return process;
}

void print(const char* name, double ms, qint64 bytes) {
  if (ms < 0) {
    std::printf("  %-44s failed\n", name);
  } else {
    std::printf("  %-44s %8.1f ms   %7lld KiB\n", name, ms, static_cast<long long>(bytes / 1024));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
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
    auto window = startWindow(arguments);
    if (!window) return 1;
    windows.push_back(std::move(window));
  }

  QTemporaryDir folder;
  const QString ours = folder.filePath("glimmerpad.png");
  const QString maim = folder.filePath("maim.png");
  const QString scrot = folder.filePath("scrot.png");

  std::printf("Capture of a %dx%d display to a PNG file, median of %d runs\n",
              display.pixelSize.width(), display.pixelSize.height(), kRuns);
  const double oursMs = medianMs([&] {
    return writeFile(ours, vm::ScreenCapture::encodePng(vm::ScreenCapture::captureDisplay(display.id, false).image));
  });
  print("glimmerpad (ScreenCapture::captureDisplay)", oursMs, QFile(ours).size());
  const double maimMs = medianMs([&] { return runTool("maim", {"-u", maim}); });
  print("maim", maimMs, QFile(maim).size());
  const double scrotMs = medianMs([&] { return runTool("scrot", {"-o", scrot}); });
  print("scrot", scrotMs, QFile(scrot).size());

  // Where our time goes.
  QImage image;
  const double grabMs = medianMs([&] {
    image = vm::ScreenGrabber::shared()->captureDisplay(display.id, display.pixelSize, false);
    return !image.isNull();
  });
  QByteArray png;
  const double encodeMs = medianMs([&] {
    png = vm::encodePngFast(image);
    return !png.isEmpty();
  });
  std::printf("  of which: grab %.1f ms, PNG encoding %.1f ms\n", grabMs, encodeMs);

  std::vector<double> others;
  if (maimMs > 0) others.push_back(maimMs);
  if (scrotMs > 0) others.push_back(scrotMs);
  if (oursMs > 0 && !others.empty()) {
    const double fastest = *std::min_element(others.begin(), others.end());
    std::printf("  speed-up over the faster tool: %.1fx (goal: at least 2x)\n", fastest / oursMs);
  }
  for (auto& window : windows) {
    window->terminate();
    window->waitForFinished(3000);
  }
  return oursMs > 0 ? 0 : 1;
}
